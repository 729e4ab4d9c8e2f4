#include "core/recording/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/data_dir/text.hpp"

namespace core {
namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> os_error(int error) { return std::unexpected(os_error_text(error)); }

fs::path parent_or_current(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Closes the descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and gives the error of the close, 0 when none.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::expected<void, std::string> create_dirs_durably(const fs::path& dir) {
  // The folders to make, innermost first.
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return os_error(p == dir ? EEXIST : ENOTDIR);
      break;
    }
    if (errno != ENOENT) return os_error(errno);
    missing.push_back(p);
    if (p.parent_path() == p) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) != 0) {
      const int error = errno;
      struct stat st {};
      // Another writer of the same session may have made it a moment ago.
      if (error != EEXIST || ::stat(it->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return os_error(error);
      }
    }
    if (auto flushed = flush_dir(parent_or_current(*it)); !flushed) return flushed;
  }
  return {};
}

std::expected<bool, std::string> write_file_durably(const fs::path& file,
                                                    std::span<const std::uint8_t> bytes) {
  bool created = true;
  int raw = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (raw < 0 && errno == EEXIST) {
    created = false;
    raw = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (raw < 0) return os_error(errno);
  Fd fd(raw);
  if (int error = write_all(fd.get(), bytes)) return os_error(error);
  if (::fsync(fd.get()) != 0) return os_error(errno);
  if (int error = fd.close()) return os_error(error);
  return created;
}

std::expected<void, std::string> flush_dir(const fs::path& dir) {
  const int raw = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) return os_error(errno);
  Fd fd(raw);
  if (::fsync(fd.get()) != 0) return os_error(errno);
  return {};
}

}  // namespace core
