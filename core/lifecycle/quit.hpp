#pragma once
// Quitting the application, from the menu's "quit" or from the desktop session (SIGTERM at
// logout): the pages store what they hold first, then the local server stops and the loop ends.
#include <chrono>

#include "core/save_all/save_all.hpp"
#include "host/app.hpp"

namespace core {

// Asks every page to store (a few seconds at most), then stops the local server and asks the
// event loop to end with code 0. Any thread.
void quit_application(host::AppHandle& app, std::chrono::milliseconds limit = kSaveAllLimit);

}  // namespace core
