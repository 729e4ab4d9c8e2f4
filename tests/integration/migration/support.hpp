#pragma once
// Helpers of the migration's integration tests: an application whose restart parks the worker
// instead of ending the process, and a byte-for-byte picture of a folder.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace quorix_test {

// A restart marks the application restarted and holds the calling thread for good, as a real
// restart would end it.
class RestartingApp : public FakeApp {
 public:
  using FakeApp::FakeApp;
  [[noreturn]] void restart() override {
    {
      std::lock_guard lock(restart_mutex_);
      restarted_ = true;
    }
    restart_changed_.notify_all();
    for (;;) ::pause();
  }
  bool wait_for_restart(std::chrono::milliseconds timeout) {
    std::unique_lock lock(restart_mutex_);
    return restart_changed_.wait_for(lock, timeout, [&] { return restarted_; });
  }
  bool restarted() {
    std::lock_guard lock(restart_mutex_);
    return restarted_;
  }

 private:
  std::mutex restart_mutex_;
  std::condition_variable restart_changed_;
  bool restarted_ = false;
};

// Never destroyed: a parked worker keeps using it.
inline RestartingApp& lasting_restarting_app(std::filesystem::path app_data_dir,
                                             std::filesystem::path resource_dir) {
  return *new RestartingApp(std::move(app_data_dir), std::move(resource_dir));
}

// Every entry below the folder: regular files by their size, bytes and permission bits, folders,
// links by their target. Equal pictures mean nothing was added, removed or changed.
inline std::map<std::string, std::string> folder_picture(const std::filesystem::path& root) {
  std::map<std::string, std::string> picture;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(root, error), end; it != end;
       it.increment(error)) {
    const auto relative = it->path().lexically_relative(root).string();
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    const std::string bits = std::to_string(st.st_mode & 07777);
    if (S_ISREG(st.st_mode)) {
      // Size and hash keep a failure's report short.
      const std::string bytes = read_file(it->path());
      picture[relative] = "file " + bits + " " + std::to_string(bytes.size()) + " " +
                          std::to_string(std::hash<std::string>{}(bytes));
    } else if (S_ISDIR(st.st_mode)) {
      picture[relative] = "folder " + bits;
    } else if (S_ISLNK(st.st_mode)) {
      picture[relative] = "link " + std::filesystem::read_symlink(it->path()).string();
    } else {
      picture[relative] = "special";
    }
  }
  return picture;
}

}  // namespace quorix_test
