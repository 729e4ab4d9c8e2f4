#pragma once
// A display for GTK: the one in DISPLAY, or a private Xvfb started for this process.

namespace e2e {

// Makes sure DISPLAY names a running X server; starts Xvfb (stopped at process exit) when unset.
void ensure_display();

}  // namespace e2e
