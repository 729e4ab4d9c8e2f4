#pragma once
// What the X server and the window manager know of a window that GTK 4 does not keep: where it
// is on the screen, its frame, the states and actions the window manager gives it (EWMH), and
// where the pointer is. GTK 4 has no calls for these; Wayland gives a client none of them, so
// there every query answers why. Positions and sizes are in physical pixels, as X11 counts them.
// Main thread.
#include <gtk/gtk.h>

#include <expected>
#include <string>
#include <string_view>

namespace host::gtk {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};
struct ScreenSize {
  int width = 0;
  int height = 0;
};

// True when the window's display is an X11 display.
bool on_x11(GtkWidget* widget);

// The top-left corner of the window's own area (inside the window manager's frame).
std::expected<ScreenPoint, std::string> window_inner_position(GtkWindow* window);
// The top-left corner of the window manager's frame around it.
std::expected<ScreenPoint, std::string> window_outer_position(GtkWindow* window);
// The window with the window manager's frame.
std::expected<ScreenSize, std::string> window_outer_size(GtkWindow* window);
// Whether the window manager lists the state (an atom such as "_NET_WM_STATE_HIDDEN") on the
// window; false while the window is not shown.
std::expected<bool, std::string> window_has_state(GtkWindow* window, const char* state);
// Whether the window manager offers the action ("_NET_WM_ACTION_MINIMIZE") for the window.
std::expected<bool, std::string> window_allows(GtkWindow* window, const char* action);
// The pointer on the screen of the widget's display.
std::expected<ScreenPoint, std::string> pointer_position(GtkWidget* widget);

}  // namespace host::gtk
