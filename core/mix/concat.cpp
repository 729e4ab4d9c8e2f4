#include "core/mix/concat.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace core {
namespace {

std::string os_error(int code) { return std::system_category().message(code); }

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A write-behind buffer: reads land in its free space, which is written out whenever it fills,
// so small parts are merged into few writes and large ones pass through in 8192-byte steps.
class BufferedWriter {
 public:
  explicit BufferedWriter(int fd) : fd_(fd) {}

  std::span<char> free_space() { return {buffer_.data() + used_, buffer_.size() - used_}; }
  void commit(std::size_t n) { used_ += n; }
  bool full() const { return used_ == buffer_.size(); }

  // Writes out what is buffered; the error number on failure, 0 on success.
  int flush() {
    std::size_t done = 0;
    while (done < used_) {
      ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return 0;
  }

 private:
  int fd_;
  std::array<char, kConcatBufferBytes> buffer_{};
  std::size_t used_ = 0;
};

}  // namespace

std::expected<void, std::string> concatenate_parts(std::span<const std::filesystem::path> parts,
                                                   const std::filesystem::path& out) {
  Fd target(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (target.get() < 0) return std::unexpected("CONCAT_CREATE: " + os_error(errno));
  BufferedWriter writer(target.get());

  for (const std::filesystem::path& part : parts) {
    Fd source(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) {
      return std::unexpected(fmt::format("CONCAT_OPEN {}: {}", part.string(), os_error(errno)));
    }
    for (;;) {
      if (writer.full()) {
        if (int code = writer.flush()) {
          return std::unexpected(fmt::format("CONCAT_COPY {}: {}", part.string(), os_error(code)));
        }
      }
      std::span<char> space = writer.free_space();
      ssize_t n = ::read(source.get(), space.data(), space.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(fmt::format("CONCAT_COPY {}: {}", part.string(), os_error(errno)));
      }
      if (n == 0) break;
      writer.commit(static_cast<std::size_t>(n));
    }
  }
  if (int code = writer.flush()) return std::unexpected("CONCAT_FLUSH: " + os_error(code));
  return {};
}

}  // namespace core
