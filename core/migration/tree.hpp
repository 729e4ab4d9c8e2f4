#pragma once
// Walks of a data directory for a migration: emptiness, size, and the copy of its folders and
// regular files. Symbolic links and special files are neither followed, counted nor copied.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace core {

// True when the folder lists no entry (hidden ones count), or when nothing exists at the path;
// false for a file, or a folder that cannot be listed.
bool is_empty_dir(const std::filesystem::path& path);

// Bytes of all regular files below the folder; what cannot be listed or queried counts 0.
std::uint64_t tree_size_bytes(const std::filesystem::path& folder);

// Called after each regular file is copied whole, with the running byte count.
using FileCopied = std::function<void(std::uint64_t copied)>;

// Copies the folders and regular files below `from` into `to` (created with its parents), in
// listing order, adding each file's bytes to `copied`. Only reads from `from`. The first error
// ends the copy: its text names the operating system's error and the path.
std::expected<void, std::string> copy_tree(const std::filesystem::path& from,
                                           const std::filesystem::path& to, std::uint64_t& copied,
                                           const FileCopied& on_file_copied);

// Copies one regular file's contents and permission bits, replacing a file of that name; never
// follows a symbolic link at either end. Gives the bytes copied or the error's text.
std::expected<std::uint64_t, std::string> copy_regular_file(const std::filesystem::path& from,
                                                            const std::filesystem::path& to);

// Flushes everything written to the file system that holds the folder (one flush for a whole
// copy instead of one per file).
std::expected<void, std::string> flush_file_system(const std::filesystem::path& folder);

}  // namespace core
