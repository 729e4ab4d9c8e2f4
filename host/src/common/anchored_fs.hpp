#pragma once
// File operations on resolved paths (see fs_scope.hpp) that cannot be led astray by links: the
// folder is reached from "/" one component at a time through descriptors opened without
// following links, and the operation acts relative to it. A link put in place after the path was
// checked makes the call fail instead of reaching elsewhere. Special files are never opened for
// reading or writing (a FIFO would block the caller), nor is a file with hard links for writing.
// Errors are texts "{path}: {reason}". Thread-safety: free functions; any thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/command.hpp"

namespace host::anchored {

struct DirEntry {
  std::string name;
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;
};

enum class WriteMode { Truncate, Append };

std::expected<Bytes, std::string> read_file(const std::string& path);
std::expected<std::vector<DirEntry>, std::string> read_dir(const std::string& path);
std::expected<bool, std::string> exists(const std::string& path);
std::expected<void, std::string> write_file(const std::string& path,
                                            std::span<const std::uint8_t> bytes, WriteMode mode);
// With `recursive`, missing folders on the way are created when `may_create` allows their path.
std::expected<void, std::string> make_dir(
    const std::string& path, bool recursive,
    const std::function<bool(const std::string&)>& may_create);
// Acts on a link itself, never on what it points to; `recursive` empties a folder first.
std::expected<void, std::string> remove(const std::string& path, bool recursive);
std::expected<void, std::string> rename(const std::string& from, const std::string& to);
std::expected<void, std::string> copy_file(const std::string& from, const std::string& to);
std::expected<void, std::string> truncate(const std::string& path, std::uint64_t length);

}  // namespace host::anchored
