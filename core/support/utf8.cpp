/*
 * Validates, repairs, counts and trims UTF-8 with one decoder. decode reads the sequence at an
 * offset and reports either its length and code point or how many bytes form the ill-formed
 * prefix. is_valid_utf8, utf8_lossy and the trimmer all walk text with it. first_characters only
 * skips continuation bytes.
 */
#include "core/support/utf8.hpp"

namespace core {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

// Decodes the sequence at s[at]: its length with the code point in `out`, or 0 with `bad` set to
// the number of bytes that form the maximal ill-formed prefix (at least 1).
std::size_t decode(std::string_view s, std::size_t at, char32_t& out, std::size_t& bad) noexcept {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  bad = 1;
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  std::size_t length = 0;
  // Only the second byte's range depends on the lead byte; later bytes just need to be
  // continuations. Example: E0 80 80 fails at k = 1, since 0x80 < 0xA0.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, out = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, out = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, out = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF start no sequence, and bad stays 1.
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    // A sequence cut off by the end of the text is ill-formed, with bad counting the bytes
    // present. Example: E2 82 at the end gives bad = 2, so utf8_lossy emits one U+FFFD for both
    // bytes.
    if (at + k >= s.size()) return 0;
    const unsigned char c = byte(at + k);
    const bool ok = k == 1 ? (c >= lo && c <= hi) : is_continuation(c);
    if (!ok) return 0;
    out = (out << 6) | (c & 0x3F);
    bad = k + 1;
  }
  return length;
}

std::size_t decode(std::string_view s, std::size_t at, char32_t& out) noexcept {
  std::size_t ignored = 0;
  return decode(s, at, out, ignored);
}

bool is_unicode_whitespace(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  char32_t c = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = decode(bytes, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept {
  char32_t ignored = 0;
  return decode(text, i, ignored);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  char32_t ignored = 0;
  while (at < bytes.size()) {
    std::size_t bad = 1;
    const std::size_t length = decode(bytes, at, ignored, bad);
    if (length > 0) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      out.append(kReplacement);
      // Skipping all `bad` bytes, not just one, turns a whole ill-formed prefix into a single
      // replacement character.
      at += bad;
    }
  }
  return out;
}

std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; seen < count && at < text.size(); ++seen) {
    // This assumes valid text: each step passes one lead byte and its continuations. A count
    // beyond the number of characters returns the whole text.
    ++at;
    while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
  }
  return std::string(text.substr(0, at));
}

std::string_view trim_unicode_whitespace(std::string_view text) noexcept {
  // Leading: decode forward. Trailing: step back to each code point's first byte.
  std::size_t begin = 0;
  char32_t c = 0;
  while (begin < text.size()) {
    const std::size_t n = decode(text, begin, c);
    if (n == 0 || !is_unicode_whitespace(c)) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    const std::size_t n = decode(text, start, c);
    // n != end - start rejects a malformed tail, which is then kept. Example: for "a\x80", start
    // backs up to 'a', decode gives 1 where end - start is 2, and the loop stops.
    if (n != end - start || !is_unicode_whitespace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string path_display_text(const std::filesystem::path& path) {
  // On POSIX, native() is the raw byte name, so a name that is not UTF-8 shows U+FFFD in place of
  // its bad bytes.
  return utf8_lossy(path.native());
}

}  // namespace core
