#include "centre.hpp"

#include <gdk/x11/gdkx.h>

namespace host::gtk {
namespace {

void on_mapped(GtkWidget* widget, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_mapped), nullptr);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // The surface has no size yet when it maps: the window's own size request stands in for it.
  // X coordinates are in device pixels; the monitor's and the window's are logical ones.
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(widget), &width, &height);
  const int scale = gdk_surface_get_scale_factor(surface);
  const int x = area.x + (area.width - width) / 2;
  const int y = area.y + (area.height - height) / 2;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  XMoveWindow(xdisplay, gdk_x11_surface_get_xid(surface), x * scale, y * scale);
  XFlush(xdisplay);
}

}  // namespace

void centre_when_mapped(GtkWindow* window) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return;
  g_signal_connect(window, "map", G_CALLBACK(on_mapped), nullptr);
}

}  // namespace host::gtk
