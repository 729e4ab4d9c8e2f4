// A later start asks the running instance to present its window through the instance's socket.
#include "host/src/gtk/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

// The running instance drops each connection as soon as it has seen it: a later start whose
// request meets a closed connection must end normally and say why, not die of SIGPIPE (exit
// code 141) on the write. The request runs in a child with SIGPIPE at its default action.
TEST(SingleInstance, ARequestOnAConnectionAlreadyClosedDoesNotEndTheProcess) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) ::_exit(2);
    ::close(fds[1]);
    host::gtk::send_present_request(fds[0]);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
