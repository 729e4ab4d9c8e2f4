/*
 * Guards the single optional ServerChild with a mutex. child returns a copy, take hands it out,
 * and stop empties the handle and kills the child while still holding the lock.
 */
#include "core/server/handle.hpp"

#include <utility>

#include "core/server/child.hpp"

namespace core {

void ServerHandle::keep(ServerChild child) {
  std::lock_guard lock(mutex_);
  child_ = child;
}

std::optional<ServerChild> ServerHandle::child() const {
  std::lock_guard lock(mutex_);
  return child_;
}

std::optional<ServerChild> ServerHandle::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(child_, std::nullopt);
}

void ServerHandle::stop() {
  std::lock_guard lock(mutex_);
  auto child = std::exchange(child_, std::nullopt);
  if (child) kill_and_reap_child(*child);
}

}  // namespace core
