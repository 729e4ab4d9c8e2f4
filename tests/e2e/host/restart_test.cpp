// Restart: the framework ends the running instance (Exit delivered) and starts the same
// executable again with the same arguments and environment.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/support/display.hpp"
#include "tests/e2e/support/harness.hpp"

// The spawned probe gets this process's environment, so the two QUORIX_RESTART_ variables set
// below reach the first instance; the "mark carried over" on run 2 shows the restarted instance
// inherited them.
extern char** environ;

namespace {

// Returns whatever has been written so far, so the loop below can poll the log while the restarted
// instance is still appending to it.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostRestart, StartsTheSameExecutableAfresh) {
  e2e::ensure_display();
  const std::filesystem::path dir = e2e::scratch_dir() / "restart";
  std::filesystem::create_directories(dir);
  setenv("QUORIX_RESTART_DIR", dir.c_str(), 1);
  setenv("QUORIX_RESTART_MARK", "carried over", 1);
  // Overwrite flag 0: a renderer the caller already chose is kept; the two variables above always
  // replace any earlier values.
  setenv("GSK_RENDERER", "cairo", 0);

  std::string program = QUORIX_RESTART_PROBE;
  std::string one = "--one", two = "two words";
  // "two words" is a single argument; the probe writes its arguments separated by spaces, so the
  // log shows it as two words.
  char* argv[] = {program.data(), one.data(), two.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Only the first instance is our child, so its status is the only one waitpid can give; run 2's
  // exit code 3 is checked through the log instead.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the restarting instance exits with 0";

  // The new instance is not our child: wait for its last line.
  const std::string expected =
      "run 1 args --one two words mark carried over\n"
      "event Ready 0\n"
      "event ExitRequested 0\n"
      "event Exit 0\n"
      "run 2 args --one two words mark carried over\n"
      "event Ready 0\n"
      "event ExitRequested 3\n"
      "event Exit 3\n";
  // Polls every 50 ms for up to 30 s and compares the whole log, so a missing, extra or reordered
  // line keeps the loop waiting until the deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read_file(dir / "log") != expected && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_file(dir / "log"), expected);
}

}  // namespace
