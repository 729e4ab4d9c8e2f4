// Splitting the server's output into lines.
#include "core/server/line_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace {

// Feeds the chunks one by one to a LineSplitter and then calls finish, so a last line without a
// line feed is still handed over; gives the lines in the order they were received.
std::vector<std::string> split(const std::vector<std::string>& chunks) {
  std::vector<std::string> lines;
  core::LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
  for (const auto& chunk : chunks) splitter.feed(chunk);
  splitter.finish();
  return lines;
}

using Lines = std::vector<std::string>;

// Per the cases, a line feed ends a line, one carriage return right before it is removed, a line
// that is not valid UTF-8 is dropped, and a multi-byte character split between chunks is joined
// before the check.
TEST(LineSplitter, SplitsAtLineFeeds) {
  struct Case {
    const char* name;
    Lines chunks;
    Lines lines;
  } cases[] = {
      {"crlf", {"a\r\nb\r\n"}, {"a", "b"}},
      {"lone cr stays", {"a\rb\n"}, {"a\rb"}},
      {"only one cr removed", {"a\r\r\n"}, {"a\r"}},
      {"last line without lf", {"a\nb"}, {"a", "b"}},
      {"empty lines", {"\n\n"}, {"", ""}},
      {"nothing", {}, {}},
      {"no trailing empty line", {"a\n"}, {"a"}},
      {"split across chunks", {"lis", "tening on 1", "\r", "\nx"}, {"listening on 1", "x"}},
      {"invalid utf8 dropped", {"ok\nbad\xFF\nnext\n"}, {"ok", "next"}},
      {"invalid utf8 last line", {"ok\n\xC3"}, {"ok"}},
      {"utf8 split across chunks", {"\xE4\xB8", "\xAD\n"}, {"中"}},
      {"cr at end of input stays", {"a\r"}, {"a\r"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.chunks), c.lines) << c.name;
}

TEST(LineSplitter, ReadsAPipeToItsEndAcrossTheBuffer) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Three buffers plus 17 bytes, so this one line has to be gathered across several reads of
  // kLineReadBufferSize.
  const std::string long_line(3 * core::kLineReadBufferSize + 17, 'x');
  // Writes from another thread in pieces of at most 1000 bytes, then closes the write end, which
  // gives read_lines its end of input.
  std::thread writer([&] {
    const std::string text = "first\r\n" + long_line + "\nbad\x80\nlast";
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n =
          ::write(fds[1], text.data() + done, std::min<std::size_t>(1000, text.size() - done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  Lines lines;
  core::read_lines(fds[0], [&](std::string_view line) { lines.emplace_back(line); });
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(lines, (Lines{"first", long_line, "last"}));
}

TEST(LineSplitter, BrokenDescriptorEndsTheReader) {
  Lines lines;
  // On descriptor -1, read_lines returns with no lines rather than blocking.
  core::read_lines(-1, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_TRUE(lines.empty());
}

}  // namespace
