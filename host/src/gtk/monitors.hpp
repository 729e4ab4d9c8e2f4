#pragma once
// The screens as the page's window commands describe them:
//   {name, position: {x, y}, size: {width, height}, workArea: {position, size}, scaleFactor}
// in physical pixels. GTK 4 knows every monitor's place on X11 and on Wayland; only X11 has a
// primary one. Main thread.
#include <gtk/gtk.h>

#include <expected>
#include <string>

#include "host/json.hpp"

namespace host::gtk {

Json all_monitors(GdkDisplay* display);
// The monitor the window is on (the one it mostly covers); null when it is not shown.
Json monitor_of_window(GtkWindow* window);
std::expected<Json, std::string> primary_monitor(GdkDisplay* display);
// The monitor that holds the physical point, or null.
Json monitor_at(GdkDisplay* display, int x, int y);

}  // namespace host::gtk
