#pragma once
// The per-installation encryption key handed to the local server, kept in "secrets.json" in the
// application data directory.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// "secrets.json" directly inside the application data directory (never the data directory):
// {"encryption_key":"<64 hex digits>"}.
struct SecretsFile {
  static constexpr std::string_view kFileName = "secrets.json";
  static std::filesystem::path in(const std::filesystem::path& app_data_dir) {
    return app_data_dir / kFileName;
  }
};

// 32 bytes from the kernel's random source as 64 lower-case hexadecimal digits (an encryption key,
// a launch secret). No random source at all is a fatal stop.
std::string random_secret_hex();

// A fixed 64-character text that a stored key must not equal, built afresh on every call.
std::string placeholder_encryption_key();

// The key that the file's text holds: the member `encryption_key` of a top-level object, trimmed
// of white space and lower-cased, when it is 64 hexadecimal digits and not the placeholder.
std::optional<std::string> stored_encryption_key(std::string_view secrets_text);

// The stored key, or a new one from the random source written to "secrets.json" (owner-only
// permissions) as the file's only member. A failed write is reported on standard error and the
// new key is used for this run anyway.
std::string load_or_create_encryption_key(const std::filesystem::path& app_data_dir);

}  // namespace core
