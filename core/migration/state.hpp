#pragma once
// Registered state: whether a migration's worker runs, so that a second request is refused.
#include <mutex>

namespace core {

// Set by the command that starts a worker; cleared when that worker gives up (a worker that
// succeeds restarts the application and never clears it).
struct RunningMigration {
  std::mutex mutex;
  bool running = false;
};

}  // namespace core
