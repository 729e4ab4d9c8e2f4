#include "core/server/line_reader.hpp"

#include <unistd.h>

#include <cerrno>

#include "core/support/utf8.hpp"

namespace core {

void LineSplitter::emit(std::string_view line, bool ended_by_line_feed) {
  // Only a carriage return directly before the line feed belongs to the line end.
  if (ended_by_line_feed && line.ends_with('\r')) line.remove_suffix(1);
  if (is_valid_utf8(line)) handler_(line);
}

void LineSplitter::feed(std::string_view bytes) {
  if (!bytes.empty()) started_ = true;
  for (;;) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) break;
    if (partial_.empty()) {
      emit(bytes.substr(0, end), true);
    } else {
      partial_.append(bytes.substr(0, end));
      emit(partial_, true);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
    started_ = !bytes.empty();
  }
  partial_.append(bytes);
}

void LineSplitter::finish() {
  if (started_) emit(partial_, false);
  partial_.clear();
  started_ = false;
}

void read_lines(int fd, const LineHandler& handler) {
  // A descriptor that fails this often in a row will not recover (closed or broken).
  constexpr int kMaxConsecutiveErrors = 64;
  LineSplitter splitter(handler);
  char buffer[kLineReadBufferSize];
  int errors = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      splitter.drop_partial();
      if (++errors >= kMaxConsecutiveErrors) break;
      continue;
    }
    if (n == 0) break;
    errors = 0;
    splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  splitter.finish();
}

}  // namespace core
