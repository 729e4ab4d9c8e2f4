/*
 * Describes monitors for the page in physical pixels: geometry and, on X11, the work area are
 * scaled from GDK's logical pixels and packed with a name and the scale factor. Listing, the
 * lookup by point and describe all share this shape; the two that walk the display's monitor list
 * use each_monitor, which releases each monitor it fetches and stops early when the visitor
 * returns true. Only an X11 display has a primary monitor.
 */
#include "monitors.hpp"

#include <gdk/x11/gdkx.h>

namespace host::gtk {
namespace {

Json point(int x, int y) { return Json{{"x", x}, {"y", y}}; }
Json size(int width, int height) { return Json{{"height", height}, {"width", width}}; }

// GDK gives monitor areas in logical pixels; the page's positions are physical.
GdkRectangle physical(GdkRectangle area, int scale) {
  // Each edge is multiplied by the integer scale: {10, 0, 1920, 1080} at scale 2 becomes {20, 0,
  // 3840, 2160}.
  return {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

Json describe(GdkMonitor* monitor) {
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  // Where no work area is read (any monitor that is not X11), the work area is the whole monitor.
  GdkRectangle work = geometry;
  if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &work);
  geometry = physical(geometry, scale);
  work = physical(work, scale);
  const char* connector = gdk_monitor_get_connector(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // The connector name is preferred; the model stands in, and null is sent when there is neither.
  const char* name = connector != nullptr ? connector : model;
  return Json{{"name", name != nullptr ? Json(name) : Json(nullptr)},
              {"position", point(geometry.x, geometry.y)},
              {"size", size(geometry.width, geometry.height)},
              {"workArea",
               Json{{"position", point(work.x, work.y)}, {"size", size(work.width, work.height)}}},
              {"scaleFactor", scale}};
}

template <class Visit>
void each_monitor(GdkDisplay* display, Visit visit) {
  GListModel* monitors = gdk_display_get_monitors(display);
  for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
    // g_list_model_get_item hands back a reference, released right after the visit, before an
    // early stop.
    auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
    bool stop = visit(monitor);
    g_object_unref(monitor);
    if (stop) return;
  }
}

}  // namespace

Json all_monitors(GdkDisplay* display) {
  Json list = Json::array();
  each_monitor(display, [&](GdkMonitor* monitor) {
    list.push_back(describe(monitor));
    return false;
  });
  return list;
}

Json monitor_of_window(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // An unmapped window or one without a surface sits on no monitor, so the answer is null.
  if (surface == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return nullptr;
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
  return monitor != nullptr ? describe(monitor) : Json(nullptr);
}

std::expected<Json, std::string> primary_monitor(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display))
    return std::unexpected("not available on Linux: Wayland has no primary monitor");
  GdkMonitor* monitor = gdk_x11_display_get_primary_monitor(GDK_X11_DISPLAY(display));
  return monitor != nullptr ? describe(monitor) : Json(nullptr);
}

Json monitor_at(GdkDisplay* display, int x, int y) {
  Json found = nullptr;
  each_monitor(display, [&](GdkMonitor* monitor) {
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    geometry = physical(geometry, gdk_monitor_get_scale_factor(monitor));
    // Bounds are half-open: a monitor at x 0 with width 1920 holds x 0 to 1919, so x 1920 belongs
    // to the next one.
    if (x < geometry.x || y < geometry.y || x >= geometry.x + geometry.width ||
        y >= geometry.y + geometry.height)
      return false;
    found = describe(monitor);
    return true;
  });
  return found;
}

}  // namespace host::gtk
