#pragma once
// A display for GTK: the one in DISPLAY, or a private Xvfb started for this process.

namespace e2e {

// Makes sure DISPLAY names a running X server; starts Xvfb (stopped at process exit) when unset.
void ensure_display();

// Starts a private Xvfb for this process (once), whatever DISPLAY says: for tests whose typed keys
// or clipboard must not meet other tests' windows.
void ensure_private_display();

}  // namespace e2e
