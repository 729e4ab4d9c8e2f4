#pragma once
// The shipped executable as a child process, started the way a user starts it, with its own data
// home, its output kept in a file, and its page reachable through WebKit's remote inspector.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host/json.hpp"

namespace e2e {

// The standard output of a shell command.
std::string run_output(const std::string& command);

class ShippedApp {
 public:
  // Starts build/.../app/quorix-desktop; its data and cache live under `home`.
  ShippedApp(const std::filesystem::path& home, int inspector_port);
  ~ShippedApp();  // kills it when it is still running
  ShippedApp(const ShippedApp&) = delete;
  ShippedApp& operator=(const ShippedApp&) = delete;

  pid_t pid() const { return pid_; }
  // Standard output and standard error so far.
  std::string output() const;
  // Waits for the process to end by itself; its exit code, or -1 after the deadline.
  int wait_exit(std::chrono::seconds deadline);
  // The id of the process's X window titled exactly `title`; "" when none appears in 20 s.
  std::string wait_for_window(const std::string& title) const;
  // Whether the process still has an X window titled `title`.
  bool has_window(const std::string& title) const;
  // Evaluates a JavaScript expression in the page of window "main" and gives its awaited value
  // (discarded JSON when the inspector fails).
  host::Json evaluate(const std::string& expression) const;
  // Waits up to 30 s for the local server's ready line; its child process id, or -1.
  pid_t wait_for_server() const;

 private:
  std::string first_window(const std::string& title) const;

  std::filesystem::path output_;
  int inspector_port_;
  pid_t pid_ = -1;
};

// Whether a process has ended (gone, or only its zombie left), waiting up to `timeout`.
bool wait_until_gone(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace e2e
