#pragma once
// A child process that stands in for the local server: it does nothing until it is killed. The
// end of its scope kills and reaps it when the code under test did not, whatever the test's
// outcome, so a regression fails the test instead of hanging CTest on a process left behind.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quorix_test {

class StandInChild {
 public:
  StandInChild() {
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ != 0) return;
    // Gone with the test process, and off its output: CTest waits until every writer has closed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    for (;;) ::pause();
  }
  ~StandInChild() {
    // Only a child that nobody has reaped is still ours: a reaped id may name another process.
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  StandInChild(const StandInChild&) = delete;
  StandInChild& operator=(const StandInChild&) = delete;

  pid_t pid() const { return pid_; }
  // Whether the code under test has ended and reaped it (it is no longer ours to wait for).
  bool reaped() const { return ::waitpid(pid_, nullptr, WNOHANG) == -1 && errno == ECHILD; }

 private:
  pid_t pid_ = -1;
};

}  // namespace quorix_test
