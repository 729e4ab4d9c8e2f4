/*
 * Sets and reads a GTK window's EWMH "above" state on X11. A set request goes to the root window
 * as a _NET_WM_STATE client message when the window is mapped. Otherwise it waits in a one-shot
 * "map" handler. Reading the state is left to window_has_state. Any display that is not X11 gets
 * an error.
 */
#include "keep_above.hpp"

#include <gdk/x11/gdkx.h>

#include "x11_window.hpp"

namespace host::gtk {
namespace {

// EWMH action codes for the state message, and the source indication for a normal application.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
constexpr long kSourceApplication = 1;

// Returned for every display that is not X11, not only Wayland.
std::string not_on_wayland() {
  return "keeping a window above others is not available here: only X11 window managers offer it";
}

GdkSurface* x11_surface(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface != nullptr && GDK_IS_X11_SURFACE(surface) ? surface : nullptr;
}

// data.l[2] stays zero, so only one property is changed. The message is sent to the root window
// with the substructure masks the window manager listens for. XFlush sends it now rather than at
// GDK's next flush.
void send_state_message(GdkSurface* surface, bool above) {
  GdkDisplay* display = gdk_surface_get_display(surface);
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = gdk_x11_surface_get_xid(surface);
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = above ? kStateAdd : kStateRemove;
  event.xclient.data.l[1] =
      static_cast<long>(gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_ABOVE"));
  event.xclient.data.l[3] = kSourceApplication;
  XSendEvent(xdisplay, gdk_x11_display_get_xrootwindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(xdisplay);
}

// Disconnects itself first, so it runs once per request; the flag travels in the user-data
// pointer.
void on_mapped(GtkWidget* widget, gpointer above) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_mapped), above);
  if (GdkSurface* surface = x11_surface(GTK_WINDOW(widget)))
    send_state_message(surface, GPOINTER_TO_INT(above) != 0);
}

}  // namespace

std::expected<void, std::string> set_keep_above(GtkWindow* window, bool above) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))))
    return std::unexpected(not_on_wayland());
  // The window manager takes the request of mapped windows only; an earlier one waits for the map.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_mapped),
                                       GINT_TO_POINTER(0));
  // Matching also compares the user data, so both flag values are cleared. A newer request
  // replaces a waiting one: true and then false before the map sends only false.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_mapped),
                                       GINT_TO_POINTER(1));
  GdkSurface* surface = x11_surface(window);
  // A window that has a surface but is not yet mapped still waits for its map.
  if (surface != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    send_state_message(surface, above);
  } else {
    g_signal_connect(window, "map", G_CALLBACK(on_mapped), GINT_TO_POINTER(above ? 1 : 0));
  }
  return {};
}

std::expected<bool, std::string> is_kept_above(GtkWindow* window) {
  if (!on_x11(GTK_WIDGET(window))) return std::unexpected(not_on_wayland());
  return window_has_state(window, "_NET_WM_STATE_ABOVE");
}

}  // namespace host::gtk
