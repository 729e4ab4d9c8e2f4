#pragma once
// Text helpers for the shell's small files and the server's output: UTF-8 validity, trimming by
// Unicode white space, and reading or writing a whole file.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace core {

// The operating system's text for an errno value ("No such file or directory").
std::string os_error_text(int error);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF). A zero byte is valid, as in any UTF-8 text.
bool is_valid_utf8(std::string_view bytes) noexcept;

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept;

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

// The path as UTF-8 text, every invalid byte sequence replaced by U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

// The whole file as text; nullopt when it is missing, unreadable or not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

// Replaces the file's content by the text (created with 0666 before the umask when missing).
// Gives the operating system's error, or a default error on success.
std::error_code write_whole_file(const std::filesystem::path& path, std::string_view text);

// Creates the folder with all missing parents (0777 before the umask); errors are the caller's
// to drop.
std::error_code create_dir_all(const std::filesystem::path& path);

}  // namespace core
