#pragma once
// The shipped executable as a child process, started the way a user starts it, with its own data
// home, its output kept in a file, and its page reachable through WebKit's remote inspector.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/json.hpp"
#include "tests/e2e/support/run_output.hpp"

namespace e2e {

// A loopback port that nothing listens on now, for one application's inspector: ports drawn
// from fixed ranges collided between tests running at once.
int free_port();

class ShippedApp {
 public:
  // Variables set in the child after the usual ones (which they may replace).
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // Starts build/.../app/quorix-desktop; its data and cache live under `home`.
  ShippedApp(const std::filesystem::path& home, int inspector_port, const Environment& extra = {});
  ~ShippedApp() { kill(); }
  ShippedApp(const ShippedApp&) = delete;
  ShippedApp& operator=(const ShippedApp&) = delete;

  pid_t pid() const { return pid_; }
  // Standard output and standard error so far.
  std::string output() const;
  // Kills the process with SIGKILL and reaps it, when it is still running.
  void kill();
  // Waits for the process to end by itself; its exit code (128 + the signal when a signal ended
  // it), or -1 after the deadline.
  int wait_exit(std::chrono::seconds deadline);
  // Sends a signal, then waits as wait_exit does.
  int signal_and_wait(int signal, std::chrono::seconds deadline);
  // The id of the process's X window titled exactly `title`; "" when none appears in 20 s.
  std::string wait_for_window(const std::string& title) const;
  // Whether the process still has an X window titled `title`.
  bool has_window(const std::string& title) const;
  // Evaluates a JavaScript expression in the page of window "main" and gives its awaited value
  // (discarded JSON when the inspector fails).
  host::Json evaluate(const std::string& expression) const;
  // The port of the n-th ready line of a local server in the output (1 for the first; a restarted
  // instance that inherits the output adds the next), waiting up to 30 s; -1 when none comes.
  int wait_for_server_port(std::size_t n = 1) const;
  // The process's child running node (its local server), or -1.
  pid_t server_pid() const;
  // Waits up to 30 s for the local server's ready line; its child process id, or -1.
  pid_t wait_for_server() const;

 private:
  std::string first_window(const std::string& title) const;

  std::filesystem::path output_;
  int inspector_port_;
  pid_t pid_ = -1;
};

}  // namespace e2e
