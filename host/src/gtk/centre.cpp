/*
 * Positions a new window on X11 once it is mapped: either centred on its monitor, or with its
 * top-left corner at a point the caller gave. Each public call connects a "map" handler that
 * disconnects itself on its first run, so only the first map moves the window. The chosen point
 * waits as object data under kPlaceKey until the window maps, and free_place deletes it. On any
 * other display both calls do nothing.
 */
#include "centre.hpp"

#include <gdk/x11/gdkx.h>

#include <utility>

namespace host::gtk {
namespace {

constexpr const char* kPlaceKey = "quorix-place";

// X coordinates are in device pixels; the caller's are logical ones.
void move_surface(GdkSurface* surface, int x, int y) {
  // With a scale factor of 2, the logical point (100, 50) becomes the X position (200, 100).
  const int scale = gdk_surface_get_scale_factor(surface);
  Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  XMoveWindow(xdisplay, gdk_x11_surface_get_xid(surface), x * scale, y * scale);
  // The flush sends the move to the X server at once instead of waiting for the next flush.
  XFlush(xdisplay);
}

GdkSurface* x11_surface(GtkWidget* widget) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  // Null for a surface that is not an X11 one, so the callers skip the move.
  return surface != nullptr && GDK_IS_X11_SURFACE(surface) ? surface : nullptr;
}

void on_mapped_centre(GtkWidget* widget, gpointer) {
  // Disconnecting first keeps a later map, after a hide and show, from moving the window again.
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_mapped_centre),
                                       nullptr);
  GdkSurface* surface = x11_surface(widget);
  if (surface == nullptr) return;
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // The surface has no size yet when it maps: the window's own size request stands in for it.
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(widget), &width, &height);
  // For a monitor at x = 0 that is 1920 wide and a default width of 800, x = 0 + (1920 - 800) / 2
  // = 560.
  move_surface(surface, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void on_mapped_place(GtkWidget* widget, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_mapped_place),
                                       nullptr);
  auto* place = static_cast<std::pair<int, int>*>(g_object_get_data(G_OBJECT(widget), kPlaceKey));
  GdkSurface* surface = x11_surface(widget);
  if (place != nullptr && surface != nullptr) move_surface(surface, place->first, place->second);
  // Clearing the data runs free_place on the pair, even when no move was made.
  g_object_set_data(G_OBJECT(widget), kPlaceKey, nullptr);
}

void free_place(gpointer data) { delete static_cast<std::pair<int, int>*>(data); }

}  // namespace

void centre_when_mapped(GtkWindow* window) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return;
  g_signal_connect(window, "map", G_CALLBACK(on_mapped_centre), nullptr);
}

void move_when_mapped(GtkWindow* window, int x, int y) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return;
  // A second call replaces the stored point, and the old pair is freed through free_place.
  g_object_set_data_full(G_OBJECT(window), kPlaceKey, new std::pair<int, int>(x, y), free_place);
  g_signal_connect(window, "map", G_CALLBACK(on_mapped_place), nullptr);
}

}  // namespace host::gtk
