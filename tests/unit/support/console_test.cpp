// Lines on the shell's standard streams.
#include "core/support/console.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

// A reader of the shell's output that has gone away must not end the shell. The writes run in a
// child whose standard output and error are pipes without a reader.
TEST(Console, AStreamWithoutReaderDoesNotEndTheProcess) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) ::_exit(2);
    ::close(out[0]);
    ::close(err[0]);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    for (int i = 0; i < 3; ++i) {
      core::print_stdout_line("[quorix-server] nobody reads this");
      core::print_stderr_line("[quorix-server-err] nor this");
    }
    // Nothing is left waiting to strike once the signal is let through again.
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    ::_exit(sigismember(&pending, SIGPIPE) == 1 ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Console, WholeLinesReachTheStream) {
  testing::internal::CaptureStdout();
  core::print_stdout_line("[quorix-desktop] data_dir = /d");
  core::print_stdout_line("");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[quorix-desktop] data_dir = /d\n\n");
}

}  // namespace
