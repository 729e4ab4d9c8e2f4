#pragma once
// Placing a new window: centred on its monitor, or at a place the caller chose. GTK 4 has no call
// for it and leaves placement to the desktop; on X11 the window can ask for a position itself.
// Wayland never lets a window choose one, so there the compositor places it.
#include <gtk/gtk.h>

namespace host::gtk {

// Moves the window to the middle of its monitor once it is mapped (X11 only). Main thread.
void centre_when_mapped(GtkWindow* window);

// Moves the window's top-left corner to (x, y) in logical pixels once it is mapped (X11 only).
// Main thread.
void move_when_mapped(GtkWindow* window, int x, int y);

}  // namespace host::gtk
