/*
 * std::thread throws system_error when the system cannot create a thread, and that becomes a fatal
 * stop.
 */
#include "core/support/thread.hpp"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "host/fatal.hpp"

namespace core {

void spawn_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    host::fatal(fmt::format("failed to spawn thread: {}", error.what()));
  }
}

}  // namespace core
