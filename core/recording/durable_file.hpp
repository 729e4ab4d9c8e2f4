#pragma once
// File writes that are on disk before they are reported done, so that a machine crash cannot take
// back a chunk the page was told is stored.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace core {

// Creates the folder and its missing parents (0o777 before the umask) and flushes the parent of
// every folder it made, so the new entries survive a crash. An existing folder is fine.
std::expected<void, std::string> create_dirs_durably(const std::filesystem::path& dir);

// Writes the whole file in place (created 0o666 or truncated) and flushes it to disk.
// Gives true when the file did not exist before: its directory entry still needs flush_dir.
std::expected<bool, std::string> write_file_durably(const std::filesystem::path& file,
                                                    std::span<const std::uint8_t> bytes);

// Flushes a folder's entries (a file created or renamed in it).
std::expected<void, std::string> flush_dir(const std::filesystem::path& dir);

}  // namespace core
