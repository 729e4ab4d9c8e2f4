#pragma once
// The signals that ask a desktop program to end (SIGTERM at logout, SIGINT from a terminal,
// SIGHUP when the terminal goes) lead into the application's normal exit instead of killing it.
#include <functional>

namespace host::gtk {

// While alive, each of those signals calls `on_signal` on the main loop (main thread), never in
// the signal handler itself. Destroying it gives the signals their default action back.
class ExitSignals {
 public:
  explicit ExitSignals(std::function<void()> on_signal);
  ~ExitSignals();
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

 private:
  std::function<void()> on_signal_;
  unsigned sources_[3] = {};
};

}  // namespace host::gtk
