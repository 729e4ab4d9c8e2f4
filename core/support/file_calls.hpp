#pragma once
// The file-system calls that make a write durable, behind one seam so that a test can record
// their order: a crash test cannot see a missing fsync, since the kernel keeps what was written.
#include <sys/types.h>

#include <cstddef>

namespace core {

class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual int fsync(int fd);
  virtual int syncfs(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int mkdir(const char* path, mode_t mode);
  virtual int unlink(const char* path);
};

// The calls in use: the operating system's, unless a test has put others in place.
FileCalls& file_calls();

// Puts other calls in place for its scope (tests; not while other threads write).
class ScopedFileCalls {
 public:
  explicit ScopedFileCalls(FileCalls& calls);
  ~ScopedFileCalls();
  ScopedFileCalls(const ScopedFileCalls&) = delete;
  ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;

 private:
  FileCalls* previous_;
};

}  // namespace core
