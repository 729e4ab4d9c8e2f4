// Running a program to its end: both output streams kept whole, the exit status, an empty
// standard input, and the system's text for a program that cannot start.
#include "core/support/process_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core {
namespace {

TEST(ProcessOutput, KeepsBothStreamsAndTheExitStatus) {
  struct Case {
    const char* name;
    std::string script;
    bool success;
    std::string out;
    std::string err;
  };
  // 300000 bytes on each stream: more than a pipe holds, written stdout first, so a reader that
  // drained one stream to its end before the other would wait forever.
  const std::string a(300000, 'a');
  const std::string b(300000, 'b');
  const Case cases[] = {
      {"exit 0", "printf out; printf err >&2", true, "out", "err"},
      {"exit 3", "printf out; exit 3", false, "out", ""},
      {"killed", "printf x; kill -9 $$", false, "x", ""},
      {"stdin is empty", "cat; printf done", true, "done", ""},
      {"full pipes",
       "head -c 300000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' b >&2", true, a,
       b},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_process_output("sh", {"-c", c.script});
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->success, c.success);
    EXPECT_EQ(run->stdout_bytes, c.out);
    EXPECT_EQ(run->stderr_bytes, c.err);
  }
}

TEST(ProcessOutput, AProgramThatCannotStartGivesTheSystemsText) {
  auto run = run_process_output("/nonexistent/quorix-no-such-program", {});
  ASSERT_FALSE(run.has_value());
  EXPECT_NE(run.error().find("No such file or directory"), std::string::npos) << run.error();
}

}  // namespace
}  // namespace core
