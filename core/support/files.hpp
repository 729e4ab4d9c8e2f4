#pragma once
// Whole-file reads and writes and folder creation for the shell's small files.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace core {

// Writes every byte to the descriptor, retrying short and interrupted writes; the error number on
// failure, 0 on success.
int write_all(int fd, const void* data, std::size_t size);

// Writes every byte to the descriptor and closes it (also on failure); the first error, or a
// default error on success.
std::error_code write_all_and_close(int fd, std::string_view text);

// Reads exactly `size` bytes; false on an error or when the file ends first.
bool read_exact(int fd, void* data, std::size_t size);

// Appends the whole file to the buffer; gives the errno of a failure, 0 when done.
int append_file_bytes(const std::filesystem::path& file, std::vector<std::uint8_t>& buffer);

// The file's bytes, or the operating system's error text.
std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(
    const std::filesystem::path& path);

// The whole file as text; nullopt when it is missing, unreadable or not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

// Replaces the file's content by the text (created with 0666 before the umask when missing).
// Gives the operating system's error, or a default error on success.
std::error_code write_whole_file(const std::filesystem::path& path, std::string_view text);

// Creates the folder with all missing parents (0777 before the umask); errors are the caller's
// to drop.
std::error_code create_dir_all(const std::filesystem::path& path);

}  // namespace core
