#pragma once
// Keeping a window above the others. GTK 4 has no call for it; on X11 the window manager does it
// through the desktop's window-state protocol (EWMH). Wayland has no protocol for it.
#include <gtk/gtk.h>

#include <expected>
#include <string>

namespace host::gtk {

// Asks the window manager to keep the window above (or not); a window not yet mapped is asked
// when it maps. Main thread.
std::expected<void, std::string> set_keep_above(GtkWindow* window, bool above);

// Whether the window manager keeps the window above, as the X server holds it. Main thread.
std::expected<bool, std::string> is_kept_above(GtkWindow* window);

}  // namespace host::gtk
