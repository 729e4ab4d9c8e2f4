/*
 * Holds the two kinds of file kept open between commands, each behind its own mutex that every
 * public call takes first, so a write, a truncate or a line read finishes before the next one
 * starts. An OpenFile refuses every change unless it was made writable. A TextLines keeps the
 * bytes it has read but not yet handed out in a buffer between calls, and reads more only when no
 * whole line is buffered.
 */
#include "open_files.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace host {
namespace {

std::string os_error(const std::string& path) {
  return fmt::format("{}: {}", path, std::strerror(errno));
}

}  // namespace

std::expected<void, std::string> OpenFile::check_writable() const {
  if (!writable_)
    return std::unexpected(fmt::format("{}: the file was opened for reading only", path_));
  return {};
}

std::expected<std::size_t, std::string> OpenFile::write(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // The check runs under the lock; on success the result is the whole span's size, because
  // write_all either writes every byte or returns an error.
  if (auto ok = check_writable(); !ok) return std::unexpected(ok.error());
  if (auto written = anchored::write_all(fd_.get(), bytes, path_); !written)
    return std::unexpected(written.error());
  return bytes.size();
}

std::expected<void, std::string> OpenFile::truncate(std::uint64_t length) {
  std::lock_guard lock(mutex_);
  if (auto ok = check_writable(); !ok) return ok;
  // off_t is signed, so a length above its maximum cannot be cast to it; such a length is refused
  // with the system's EFBIG text.
  if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return std::unexpected(fmt::format("{}: {}", path_, std::strerror(EFBIG)));
  if (::ftruncate(fd_.get(), static_cast<off_t>(length)) != 0)
    return std::unexpected(os_error(path_));
  return {};
}

std::expected<std::optional<std::string>, std::string> TextLines::next() {
  std::lock_guard lock(mutex_);
  for (;;) {
    // The search starts at scanned_, skipping bytes already known to hold no newline: after a
    // 100-byte piece without one, the next block is searched from byte 100.
    if (auto newline = buffer_.find('\n', scanned_); newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      scanned_ = 0;
      if (line.ends_with('\r')) line.pop_back();
      return line;
    }
    // At end of file a last line without "\n" is still returned; the buffer is then empty, so
    // every later call gives nullopt.
    if (at_end_) {
      if (buffer_.empty()) return std::nullopt;
      std::string last = std::move(buffer_);
      buffer_.clear();
      if (last.ends_with('\r')) last.pop_back();
      return last;
    }
    char block[1 << 16];
    ssize_t n = ::read(fd_.get(), block, sizeof block);
    // A read cut short by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error(path_));
    scanned_ = buffer_.size();  // a long line is searched once, not again with every block
    if (n == 0)
      at_end_ = true;
    else
      buffer_.append(block, static_cast<std::size_t>(n));
  }
}

}  // namespace host
