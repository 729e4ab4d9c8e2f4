/*
 * Routes the system calls of durable writes through one replaceable object. file_calls() returns
 * whatever the atomic pointer holds, which starts at a default object that forwards each call to
 * the operating system. ScopedFileCalls swaps in a test's object and puts the previous one back
 * when its scope ends, so nested scopes must end in reverse order.
 */
#include "core/support/file_calls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace core {
namespace {

FileCalls system_calls;
std::atomic<FileCalls*> current{&system_calls};

}  // namespace

int FileCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileCalls::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
int FileCalls::fsync(int fd) { return ::fsync(fd); }
int FileCalls::syncfs(int fd) { return ::syncfs(fd); }
int FileCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileCalls::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int FileCalls::unlink(const char* path) { return ::unlink(path); }

FileCalls& file_calls() { return *current.load(std::memory_order_acquire); }

// The exchange returns the object in place, and that object is what the destructor restores.
ScopedFileCalls::ScopedFileCalls(FileCalls& calls)
    : previous_(current.exchange(&calls, std::memory_order_acq_rel)) {}
ScopedFileCalls::~ScopedFileCalls() { current.store(previous_, std::memory_order_release); }

}  // namespace core
