#pragma once
// Centring a new window on its monitor. GTK 4 has no call for it and leaves placement to the
// desktop; on X11 the window can ask for a position itself. Wayland never lets a window choose
// one, so there the compositor places it.
#include <gtk/gtk.h>

namespace host::gtk {

// Moves the window to the middle of its monitor once it is mapped (X11 only). Main thread.
void centre_when_mapped(GtkWindow* window);

}  // namespace host::gtk
