#pragma once
// The platform's services, made once at start and registered as the interfaces core declares:
// the system-audio capture service with the one capture engine on it, the output-kind probe and
// the mDNS browser. Nothing below the program entry builds a backend of its own.
#include "host/state.hpp"

namespace app {

// Registers them in `state`; before the application is built. Without a browser (avahi's event
// thread could not start) none is registered, and the LAN list stays empty.
void provide_platform_services(host::StateRegistry& state);

}  // namespace app
