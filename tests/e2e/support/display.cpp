#include "tests/e2e/support/display.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace e2e {
namespace {

pid_t xvfb_pid = 0;

void stop_xvfb() {
  if (xvfb_pid > 0) {
    kill(xvfb_pid, SIGTERM);
    waitpid(xvfb_pid, nullptr, 0);
  }
}

// Starts Xvfb on display `n`; false when it did not come up (another server took the number).
bool start_xvfb(int n) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Gone with the test process also when CTest kills it at its timeout.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    const std::string display = ":" + std::to_string(n);
    const std::string fd = std::to_string(fds[1]);
    // -displayfd: Xvfb writes the number to the pipe once it listens.
    execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
           "1920x1080x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    waitpid(pid, nullptr, 0);
    return false;
  }
  xvfb_pid = pid;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

}  // namespace

void ensure_display() {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return;
  // A number whose socket and lock files are free. Xvfb's own search (-displayfd alone) starts at
  // 0 and replaces the socket file of a server it cannot see, one in another network namespace.
  for (int n = 250; n < 350; ++n) {
    const std::string number = std::to_string(n);
    if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0 ||
        access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0)
      continue;
    if (start_xvfb(n)) {
      std::atexit(stop_xvfb);
      return;
    }
  }
  throw std::runtime_error("Xvfb did not start (is it installed?)");
}

void ensure_private_display() {
  static const bool started = [] {
    unsetenv("DISPLAY");
    ensure_display();
    return true;
  }();
  (void)started;
}

}  // namespace e2e
