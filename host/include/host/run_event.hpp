#pragma once
// Run events of the event loop, delivered to the application's run-event hook on the main thread
// after the framework's own handling of them.
#include <string>

namespace host {

enum class RunEventKind {
  Ready,                 // the event loop has started
  QuitRequested,         // the desktop session or a terminal asks the application to quit
                         // (SIGTERM at logout, SIGINT, SIGHUP); the hook may hold it and end
                         // the application itself later
  ExitRequested,         // the last window is gone, or exit was asked for
  Exit,                  // the loop is about to end the process
  WindowCloseRequested,  // a window is asked to close; the hook may hold it
  WindowDestroyed,
};

struct RunEvent {
  RunEventKind kind;
  std::string label;  // the window's label for the window kinds, empty otherwise
  int exit_code = 0;  // for ExitRequested and Exit
};

// What the hook decides about a close request or a quit request; ignored for every other kind.
// Hold on a quit request: the framework does not end the loop; the application calls exit itself.
enum class CloseDecision { Proceed, Hold };

}  // namespace host
