/*
 * Creates, validates and stores the per-installation encryption key. load_or_create_encryption_key
 * keeps the key from the secrets file when stored_encryption_key accepts it. Otherwise
 * random_secret_hex draws 32 bytes from getrandom and hex-encodes them, and write_secrets_file
 * stores the key as a one-member JSON object. An unreadable file, JSON that does not parse, or a
 * rejected key all lead to a new key that overwrites the file.
 */
#include "core/server/secrets.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "core/support/console.hpp"
#include "core/support/files.hpp"
#include "core/support/utf8.hpp"
#include "host/fatal.hpp"
#include "host/json.hpp"

namespace core {
namespace {

constexpr std::size_t kKeyBytes = 32;

std::array<std::uint8_t, kKeyBytes> random_key_bytes() {
  std::array<std::uint8_t, kKeyBytes> bytes{};
  // The kernel's random source; it blocks only until it has been seeded once after boot.
  std::size_t done = 0;
  while (done < bytes.size()) {
    // getrandom may return fewer bytes than asked for, so each pass requests only the rest,
    // starting at bytes.data() + done.
    const ssize_t n = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) host::fatal(fmt::format("no random source for a secret (os error {})", errno));
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The key is a secret: the file is readable and writable by its owner only, also when an older
// file with wider permissions is replaced.
std::error_code write_secrets_file(const std::filesystem::path& path, std::string_view text) {
  // O_TRUNC empties an existing file. The 0600 mode applies only when the file is created, so
  // fchmod narrows the permissions of an existing file too.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return {errno, std::generic_category()};
  (void)::fchmod(fd, 0600);
  return write_all_and_close(fd, text);
}

}  // namespace

std::string random_secret_hex() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (std::uint8_t byte : random_key_bytes()) {
    // Each byte gives two digits, high nibble first: 0xA7 becomes "a7", so 32 bytes make 64
    // characters.
    key.push_back(kDigits[byte >> 4]);
    key.push_back(kDigits[byte & 0x0F]);
  }
  return key;
}

std::string placeholder_encryption_key() { return std::string(64, '0'); }

std::optional<std::string> stored_encryption_key(std::string_view secrets_text) {
  // The false argument requests no exception. Malformed text yields a discarded value, which is
  // not an object and so gives nullopt.
  const host::Json secrets = host::Json::parse(secrets_text, nullptr, false);
  if (!secrets.is_object()) return std::nullopt;
  auto member = secrets.find("encryption_key");
  if (member == secrets.end() || !member->is_string()) return std::nullopt;
  std::string key(trim_unicode_whitespace(member->get_ref<const std::string&>()));
  // Only ASCII A–Z are lowered, so a key stored in upper case compares equal to the lower-case
  // form written here.
  std::ranges::transform(key, key.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  const bool hex = std::ranges::all_of(
      key, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  // The length is checked after trimming, so 64 hex digits surrounded by white space are still
  // accepted.
  if (key.size() != 64 || !hex || key == placeholder_encryption_key()) return std::nullopt;
  return key;
}

std::string load_or_create_encryption_key(const std::filesystem::path& app_data_dir) {
  const auto path = SecretsFile::in(app_data_dir);
  if (auto text = read_utf8_file(path)) {
    if (auto key = stored_encryption_key(*text)) return *key;
  }
  std::string key = random_secret_hex();
  const std::string text = host::Json{{"encryption_key", key}}.dump();
  // The returned error_code converts to true only on failure.
  if (auto error = write_secrets_file(path, text)) {
    print_stderr_line(fmt::format("[quorix-desktop] WARNING: could not persist encryption key: {}",
                                  error.message()));
  }
  return key;
}

}  // namespace core
