/*
 * A mutex-guarded flag: try_start sets it only when it is clear, so of concurrent callers just one
 * gets true; finish clears it.
 */
#include "core/migration/state.hpp"

namespace core {

bool RunningMigration::try_start() {
  std::lock_guard lock(mutex_);
  if (running_) return false;
  running_ = true;
  return true;
}

void RunningMigration::finish() {
  std::lock_guard lock(mutex_);
  running_ = false;
}

bool RunningMigration::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace core
