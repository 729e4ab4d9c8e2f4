#include "tests/e2e/support/display.hpp"

#include <signal.h>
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

}  // namespace

void ensure_display() {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return;
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  xvfb_pid = fork();
  if (xvfb_pid < 0) throw std::runtime_error("fork failed");
  if (xvfb_pid == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    // -displayfd: Xvfb picks a free display number and writes it to the pipe once it listens.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start (is it installed?)");
  std::atexit(stop_xvfb);
  setenv("DISPLAY", (":" + number).c_str(), 1);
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
