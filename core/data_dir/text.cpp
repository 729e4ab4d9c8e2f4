/*
 * Text and file helpers built on one strict UTF-8 decoder, which the validity check, the sequence
 * length and the trimming all use. Path display relies on GLib's repair of invalid bytes. The file
 * helpers use raw POSIX calls and retry on EINTR; reading rejects a file unless its whole content
 * is valid UTF-8, and writing truncates the file and rewrites it in place.
 */
#include "core/data_dir/text.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>

namespace core {
namespace {

// Decodes one code point starting at bytes[i]; gives its length, or 0 when malformed.
std::size_t decode_utf8(std::string_view bytes, std::size_t i, char32_t& out) noexcept {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t length = 0;
  char32_t min = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF never start a sequence; min catches the other overlong
  // forms, for example E0 80 80 decodes to 0, which fails against 0x800.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, min = 0x80, out = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, min = 0x800, out = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, min = 0x10000, out = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed instead of being read past the
  // end.
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    out = (out << 6) | (b & 0x3F);
  }
  // For example F4 90 80 80 decodes to 0x110000 and fails the range check; surrogates D800 to DFFF
  // are rejected as well.
  if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return 0;
  return length;
}

bool is_unicode_whitespace(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string os_error_text(int error) { return std::generic_category().message(error); }

bool is_valid_utf8(std::string_view bytes) noexcept {
  char32_t c = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = decode_utf8(bytes, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept {
  char32_t ignored = 0;
  return decode_utf8(text, i, ignored);
}

std::string_view trim_unicode_whitespace(std::string_view text) noexcept {
  // Leading: decode forward. Trailing: step back to each code point's first byte.
  std::size_t begin = 0;
  char32_t c = 0;
  while (begin < text.size()) {
    const std::size_t n = decode_utf8(text, begin, c);
    if (n == 0 || !is_unicode_whitespace(c)) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::size_t n = decode_utf8(text, start, c);
    // The decoded length must reach exactly to end; stray or malformed bytes stop the trimming and
    // stay in the text.
    if (n != end - start || !is_unicode_whitespace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string path_display_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  // g_utf8_make_valid returns a newly allocated copy, which g_free releases when valid goes out of
  // scope.
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), &g_free);
  return valid ? std::string(valid.get()) : std::string();
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  bool failed = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // EINTR retries the read; any other error ends the loop with failed set, so the result is
    // nullopt even after partial reads.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (failed || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::error_code write_whole_file(const std::filesystem::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code error;
  std::size_t done = 0;
  while (done < text.size()) {
    // A short write is followed by another write of the rest, so the loop ends only when every
    // byte is written or an error other than EINTR occurs.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = {errno, std::generic_category()};
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // A close failure is reported only when no write error came first.
  if (::close(fd) != 0 && !error) error = {errno, std::generic_category()};
  return error;
}

std::error_code create_dir_all(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return error;
}

}  // namespace core
