/*
 * Asks the X server directly, through Xlib on the window's X surface, for what GTK 4 leaves out.
 * x_window_of is the gate for every query: it yields the Display, the X window id and the GDK
 * display, or the reason none can be had. long_property reads EWMH list properties for
 * frame_extents and lists_atom, which the public queries combine with Xlib's own geometry calls.
 */
#include "x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <vector>

namespace host::gtk {
namespace {

constexpr std::string_view kWaylandHasNone =
    "not available on Linux: Wayland does not tell a window where it is or how the desktop "
    "treats it";

// The GDK display is kept alongside the Xlib one because atoms are looked up through GDK.
struct XWindow {
  Display* display = nullptr;
  ::Window id = 0;
  GdkDisplay* gdk = nullptr;
};

// The window's X window, or why there is none.
std::expected<XWindow, std::string> x_window_of(GtkWindow* window) {
  // A Wayland display yields the fixed explanation, never a surface to ask.
  if (!on_x11(GTK_WIDGET(window))) return std::unexpected(std::string(kWaylandHasNone));
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // An unmapped window has no X window the window manager has decorated or placed, so it counts as
  // not shown.
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface) ||
      !gtk_widget_get_mapped(GTK_WIDGET(window)))
    return std::unexpected("the window is not shown");
  GdkDisplay* display = gdk_surface_get_display(surface);
  return XWindow{gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface), display};
}

Atom atom(const XWindow& w, const char* name) {
  return gdk_x11_get_xatom_by_name_for_display(w.gdk, name);
}

// A 32-bit list property of the window (atoms or cardinals); empty when it is not set.
std::vector<long> long_property(const XWindow& w, const char* property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  // Reads up to 1024 32-bit items without deleting the property; a missing property or one of
  // another type or format leaves the list empty.
  if (XGetWindowProperty(w.display, w.id, atom(w, property), 0, 1024, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    // Xlib hands back format-32 data as an array of C long, whatever long's size, so the cast
    // reads it item by item.
    const auto* items = reinterpret_cast<const long*>(data);
    values.assign(items, items + count);
  }
  // Xlib allocates `data` even for properties that were not usable, so it is freed whenever set.
  if (data != nullptr) XFree(data);
  return values;
}

// left, right, top, bottom of the window manager's frame; zeros without one.
std::vector<long> frame_extents(const XWindow& w) {
  std::vector<long> extents = long_property(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  // A window manager that sets no extents, or a malformed list, is treated as a frameless window.
  if (extents.size() != 4) extents.assign(4, 0);
  return extents;
}

bool lists_atom(const XWindow& w, const char* property, const char* name) {
  Atom wanted = atom(w, name);
  for (long value : long_property(w, property, XA_ATOM))
    if (static_cast<Atom>(value) == wanted) return true;
  return false;
}

}  // namespace

bool on_x11(GtkWidget* widget) { return GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget)); }

std::expected<ScreenPoint, std::string> window_inner_position(GtkWindow* window) {
  auto w = x_window_of(window);
  if (!w) return std::unexpected(w.error());
  int x = 0, y = 0;
  ::Window child = 0;
  // Translates the window's own (0, 0) into root-window coordinates, which is its place on the
  // screen.
  XTranslateCoordinates(w->display, w->id, DefaultRootWindow(w->display), 0, 0, &x, &y, &child);
  return ScreenPoint{x, y};
}

std::expected<ScreenPoint, std::string> window_outer_position(GtkWindow* window) {
  auto inner = window_inner_position(window);
  if (!inner) return inner;
  auto w = x_window_of(window);
  // The frame's left and top are subtracted: inner (100, 80) with extents left 2, top 30 gives the
  // frame's corner at (98, 50).
  std::vector<long> frame = frame_extents(*w);
  return ScreenPoint{inner->x - static_cast<int>(frame[0]), inner->y - static_cast<int>(frame[2])};
}

std::expected<ScreenSize, std::string> window_outer_size(GtkWindow* window) {
  auto w = x_window_of(window);
  if (!w) return std::unexpected(w.error());
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(w->display, w->id, &attributes) == 0)
    return std::unexpected("the X server does not know the window");
  std::vector<long> frame = frame_extents(*w);
  // The X window's size plus both sides of the frame: 800×600 with extents 2, 2, 30, 2 gives
  // 804×632.
  return ScreenSize{attributes.width + static_cast<int>(frame[0] + frame[1]),
                    attributes.height + static_cast<int>(frame[2] + frame[3])};
}

std::expected<bool, std::string> window_has_state(GtkWindow* window, const char* state) {
  auto w = x_window_of(window);
  // On X11 an unshown window reports false; only a non-X11 display turns into an error.
  if (!w && on_x11(GTK_WIDGET(window))) return false;  // not shown: in no state yet
  if (!w) return std::unexpected(w.error());
  return lists_atom(*w, "_NET_WM_STATE", state);
}

std::expected<bool, std::string> window_allows(GtkWindow* window, const char* action) {
  auto w = x_window_of(window);
  if (!w) return std::unexpected(w.error());
  return lists_atom(*w, "_NET_WM_ALLOWED_ACTIONS", action);
}

std::expected<ScreenPoint, std::string> pointer_position(GtkWidget* widget) {
  if (!on_x11(widget))
    return std::unexpected(
        "not available on Linux: Wayland gives no pointer position outside "
        "the application's windows");
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(widget));
  ::Window root = 0, child = 0;
  int x = 0, y = 0, window_x = 0, window_y = 0;
  unsigned int mask = 0;
  // Querying from the root window makes x and y root coordinates, i.e. the pointer's place on the
  // screen.
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x, &window_y,
                &mask);
  return ScreenPoint{x, y};
}

}  // namespace host::gtk
