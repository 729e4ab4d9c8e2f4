#pragma once
// Registered state: whether a migration's worker runs, so that a second request is refused.
#include <mutex>

namespace core {

// Started by the command that starts a worker; finished when that worker gives up (a worker that
// succeeds restarts the application and never finishes it). Any thread.
class RunningMigration {
 public:
  // Marks a worker as running; false when one runs already.
  bool try_start();
  void finish();
  bool running() const;

 private:
  mutable std::mutex mutex_;
  bool running_ = false;
};

}  // namespace core
