#pragma once
#include "host/app.hpp"

namespace core {

// The start-up setup hook: starts the LAN discovery thread, decides this run's data directory
// (storage mode, iCloud, the override left by a migration and its database check), records a
// pending migration's outcome, stores the data directory in `EffectiveDataDir` and starts the
// local server. Runs once, on the main thread; its only fatal stop is an application data
// directory that cannot be resolved.
void setup_app(host::AppHandle& app);

}  // namespace core
