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
#include <utility>
#include <vector>

#include "host/command.hpp"

namespace host::anchored {

// An owned file descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

struct DirEntry {
  std::string name;
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;
};

enum class WriteMode { Truncate, Append };

std::expected<Bytes, std::string> read_file(const std::string& path);
// The regular file at `path`, opened with open(2)'s access and creation flags (O_RDONLY, O_WRONLY,
// O_RDWR, O_CREAT, O_EXCL, O_TRUNC, O_APPEND). O_TRUNC empties it only once it is known to be a
// regular file.
std::expected<Fd, std::string> open_file(const std::string& path, int flags);
// Writes all bytes to an open file; `path` names it in the error.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes,
                                           const std::string& path);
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
