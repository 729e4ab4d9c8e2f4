#include "core/lifecycle/run_events.hpp"

#include "core/lifecycle/quit.hpp"
#include "core/save_all/save_all.hpp"
#include "core/server/stop.hpp"

namespace core {

host::CloseDecision handle_run_event(host::AppHandle& app, const host::RunEvent& event) {
  return handle_run_event_with_fallback(app, event, kFlushFallbackDelay);
}

host::CloseDecision handle_run_event_with_fallback(host::AppHandle& app,
                                                   const host::RunEvent& event,
                                                   std::chrono::milliseconds fallback_delay) {
  switch (event.kind) {
    case host::RunEventKind::ExitRequested:
    case host::RunEventKind::Exit:
      // One exit can bring both events; a second stop finds no child. The exit is never held.
      stop_local_server(app);
      return host::CloseDecision::Proceed;
    case host::RunEventKind::WindowCloseRequested:
      return hold_close_during_recording(app, event.label, fallback_delay);
    case host::RunEventKind::QuitRequested:
      // The session's request to end goes the way of the menu's quit: pages store first.
      quit_application(app);
      return host::CloseDecision::Hold;
    case host::RunEventKind::WindowDestroyed:
      save_all_window_gone(app, event.label);
      return host::CloseDecision::Proceed;
    default:
      return host::CloseDecision::Proceed;
  }
}

}  // namespace core
