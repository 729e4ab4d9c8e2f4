#include "core/server/stop.hpp"

#include <mutex>

#include "core/server/child.hpp"
#include "core/server/handle.hpp"

namespace core {

void stop_local_server(host::AppHandle& app) {
  auto& server = app.state<ServerHandle>();
  std::lock_guard lock(server.mutex);
  std::optional<ServerChild> child;
  child.swap(server.child);
  if (child) kill_and_reap_child(*child);
}

}  // namespace core
