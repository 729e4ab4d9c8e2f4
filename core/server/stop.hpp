#pragma once
#include "host/app.hpp"

namespace core {

// Kills and reaps the child held in `ServerHandle`, leaving it empty; nothing when none is held.
// The lock is held across the kill and the wait. The readers then end with the child's pipes.
void stop_local_server(host::AppHandle& app);

}  // namespace core
