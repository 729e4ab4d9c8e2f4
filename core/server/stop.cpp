/*
 * Delegates stopping to the ServerHandle kept in the application's state.
 */
#include "core/server/stop.hpp"

#include "core/server/handle.hpp"

namespace core {

void stop_local_server(host::AppHandle& app) { app.state<ServerHandle>().stop(); }

}  // namespace core
