#pragma once
// Splitting a child's output into lines: at the line feed, one carriage return before it removed,
// a last line without a line feed kept, lines that are not valid UTF-8 dropped.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace core {

inline constexpr std::size_t kLineReadBufferSize = 8192;

using LineHandler = std::function<void(std::string_view line)>;

class LineSplitter {
 public:
  explicit LineSplitter(LineHandler handler) : handler_(std::move(handler)) {}
  // Hands every complete line in the bytes to the handler.
  void feed(std::string_view bytes);
  // The end of the input: a started last line is still a line.
  void finish();
  // A failed read loses the bytes of the line being read.
  void drop_partial() {
    partial_.clear();
    started_ = false;
  }

 private:
  void emit(std::string_view line, bool ended_by_line_feed);
  LineHandler handler_;
  std::string partial_;
  bool started_ = false;  // a byte of a new line has been read
};

// Reads the descriptor to its end through an 8 KiB buffer and hands over each line. An
// interrupted read is repeated; after other read errors the partial line is dropped and reading
// goes on, up to a bound, after which the input counts as ended. Does not close the descriptor.
void read_lines(int fd, const LineHandler& handler);

}  // namespace core
