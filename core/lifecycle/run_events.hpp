#pragma once
// The run-event hook: exit stops the local server; a window close is held while a recording is
// live, so the page can save it first; the session's request to quit lets the pages store first.
#include <chrono>

#include "core/recording/flush.hpp"
#include "host/app.hpp"
#include "host/run_event.hpp"

namespace core {

// Installed with host::Application::run; main thread.
host::CloseDecision handle_run_event(host::AppHandle& app, const host::RunEvent& event);

// The same with the flush fallback's delay as a parameter (the product waits 15 seconds).
host::CloseDecision handle_run_event_with_fallback(host::AppHandle& app,
                                                   const host::RunEvent& event,
                                                   std::chrono::milliseconds fallback_delay);

}  // namespace core
