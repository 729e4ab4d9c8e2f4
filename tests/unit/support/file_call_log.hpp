#pragma once
// A record of the file-system calls made through core's seam, for tests of the order in which
// writes are flushed.
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/file_calls.hpp"

namespace quorix_test {

// Forwards every call and notes it as "<call> <path>", paths relative to the base folder and
// random name parts shown as XXXXXX. A call named in `fail` fails with EIO instead (EXDEV for a
// rename) when its path matches `fail_path`.
class FileCallLog : public core::FileCalls {
 public:
  explicit FileCallLog(std::filesystem::path base) : base_(std::move(base)) {}

  int open(const char* path, int flags, mode_t mode) override {
    const int fd = FileCalls::open(path, flags, mode);
    std::lock_guard lock(mutex_);
    if (fd >= 0) open_[fd] = path;
    return fd;
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    std::unique_lock lock(mutex_);
    if (fails("write", open_[fd])) return set_errno(EIO);
    // A large write may come in pieces; one line says enough.
    const std::string line = "write " + shown(open_[fd]);
    if (calls.empty() || calls.back() != line) calls.push_back(line);
    lock.unlock();
    return FileCalls::write(fd, data, size);
  }
  int fsync(int fd) override {
    std::lock_guard lock(mutex_);
    if (fails("fsync", open_[fd])) return set_errno(EIO);
    calls.push_back("fsync " + shown(open_[fd]));
    return FileCalls::fsync(fd);
  }
  int syncfs(int fd) override {
    std::lock_guard lock(mutex_);
    if (fails("syncfs", open_[fd])) return set_errno(EIO);
    calls.push_back("syncfs " + shown(open_[fd]));
    return FileCalls::syncfs(fd);
  }
  int rename(const char* from, const char* to) override {
    std::lock_guard lock(mutex_);
    if (fails("rename", to)) return set_errno(EXDEV);
    calls.push_back("rename " + shown(from) + " " + shown(to));
    return FileCalls::rename(from, to);
  }
  int mkdir(const char* path, mode_t mode) override {
    std::lock_guard lock(mutex_);
    calls.push_back("mkdir " + shown(path));
    return FileCalls::mkdir(path, mode);
  }

  std::vector<std::string> calls;
  std::string fail;
  std::regex fail_path;

 private:
  static int set_errno(int error) {
    errno = error;
    return -1;
  }
  bool fails(std::string_view call, const std::string& path) const {
    return call == fail && std::regex_search(path, fail_path);
  }
  std::string shown(const std::filesystem::path& path) const {
    std::string text = path.lexically_relative(base_).string();
    static const std::regex random("(\\.tmp-|\\.discarded-[a-z]+-)[A-Za-z0-9]{6}");
    return std::regex_replace(text, random, "$1XXXXXX");
  }
  std::filesystem::path base_;
  std::mutex mutex_;
  std::map<int, std::string> open_;
};

}  // namespace quorix_test
