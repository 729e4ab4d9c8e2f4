#include "core/mix/concat.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/support/files.hpp"
#include "core/support/os_error.hpp"
#include "core/support/unique_fd.hpp"

namespace core {
namespace {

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
    if (int code = write_all(fd_, buffer_.data(), used_)) return code;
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
  UniqueFd target(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (target.get() < 0) return std::unexpected("CONCAT_CREATE: " + os_error_text(errno));
  BufferedWriter writer(target.get());

  for (const std::filesystem::path& part : parts) {
    UniqueFd source(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) {
      return std::unexpected(
          fmt::format("CONCAT_OPEN {}: {}", part.string(), os_error_text(errno)));
    }
    for (;;) {
      if (writer.full()) {
        if (int code = writer.flush()) {
          return std::unexpected(
              fmt::format("CONCAT_COPY {}: {}", part.string(), os_error_text(code)));
        }
      }
      std::span<char> space = writer.free_space();
      ssize_t n = ::read(source.get(), space.data(), space.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(
            fmt::format("CONCAT_COPY {}: {}", part.string(), os_error_text(errno)));
      }
      if (n == 0) break;
      writer.commit(static_cast<std::size_t>(n));
    }
  }
  if (int code = writer.flush()) return std::unexpected("CONCAT_FLUSH: " + os_error_text(code));
  return {};
}

}  // namespace core
