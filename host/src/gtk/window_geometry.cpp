/*
 * Keeps each window's size, place and maximised state across runs, in a key file with one group
 * per window label. keep_geometry_when_closed connects save_geometry to the window's unrealize
 * signal, so the record is written as the window goes away; before a window opens,
 * restored_geometry reads its group, fits it to the current monitors through fitted_to and writes
 * the result into the window's config. Sizes are logical pixels, and a place is turned into
 * logical pixels before it is saved; a size under 200 in either direction is neither written nor
 * restored.
 */
#include "window_geometry.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "x11_window.hpp"

namespace host::gtk {
namespace {

// A window smaller than this is one nobody would choose; such a record is not used.
constexpr int kSmallest = 200;

// Right and bottom edges are excluded: on a monitor at x 0 and 1920 wide, x = 1920 lies on the
// next monitor, not on this one.
bool contains(const ScreenRect& area, int x, int y) {
  return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

std::vector<ScreenRect> monitors_of(GdkDisplay* display) {
  std::vector<ScreenRect> areas;
  if (display == nullptr) return areas;
  GListModel* monitors = gdk_display_get_monitors(display);
  for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
    // g_list_model_get_item gives a new reference, released once the geometry has been copied.
    auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    areas.push_back({geometry.x, geometry.y, geometry.width, geometry.height});
    g_object_unref(monitor);
  }
  return areas;
}

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)>;

KeyFile load(const std::filesystem::path& file) {
  KeyFile keys(g_key_file_new(), &g_key_file_unref);
  // A missing or unreadable file leaves the key file empty: reads then find nothing, and a save
  // starts the file afresh.
  g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr);
  return keys;
}

// A missing or unreadable key reads as nothing.
std::optional<int> read_int(GKeyFile* keys, const std::string& group, const char* key) {
  GError* error = nullptr;
  const int value = g_key_file_get_integer(keys, group.c_str(), key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  return value;
}

void on_unrealize(GtkWidget* widget, gpointer data) {
  // The path and label belong to the signal connection; free_where deletes them once the handler
  // is disconnected.
  const auto* where = static_cast<const std::pair<std::filesystem::path, std::string>*>(data);
  save_geometry(GTK_WINDOW(widget), where->first, where->second);
}

void free_where(gpointer data, GClosure*) {
  delete static_cast<std::pair<std::filesystem::path, std::string>*>(data);
}

}  // namespace

void save_geometry(GtkWindow* window, const std::filesystem::path& file, const std::string& label) {
  GtkWidget* widget = GTK_WIDGET(window);
  // An unrealized window has no surface to measure, so nothing is written.
  if (!gtk_widget_get_realized(widget)) return;
  KeyFile keys = load(file);
  const char* group = label.c_str();
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  // A size under 200 leaves the recorded size as it was, while the maximised state and place below
  // are still updated.
  if (width >= kSmallest && height >= kSmallest) {
    g_key_file_set_integer(keys.get(), group, "width", width);
    g_key_file_set_integer(keys.get(), group, "height", height);
  }
  const bool maximized = gtk_window_is_maximized(window);
  g_key_file_set_boolean(keys.get(), group, "maximized", maximized);
  // A maximized or full-screen window's place is the monitor's corner: the place it had before
  // stays the one to come back to.
  if (!maximized && !gtk_window_is_fullscreen(window)) {
    if (auto corner = window_outer_position(window)) {
      // The floor of 1 rules out dividing by zero; a corner at physical x 3000 at scale 2 is saved
      // as 1500.
      const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
      g_key_file_set_integer(keys.get(), group, "x", corner->x / scale);
      g_key_file_set_integer(keys.get(), group, "y", corner->y / scale);
    }
  }
  // A directory that cannot be created is ignored; the save that follows then fails and the old
  // record, if any, stays.
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  // Written whole into a new file first: an interrupted write leaves the old file.
  g_key_file_save_to_file(keys.get(), file.c_str(), nullptr);
}

SavedGeometry fitted_to(SavedGeometry saved, std::span<const ScreenRect> monitors) {
  // Width and height are each capped by the largest monitor in that direction, even when the two
  // come from different monitors; with no monitors, the saved size stands.
  int widest = 0, tallest = 0;
  for (const ScreenRect& area : monitors) {
    widest = std::max(widest, area.width);
    tallest = std::max(tallest, area.height);
  }
  if (widest > 0) saved.width = std::min(saved.width, widest);
  if (tallest > 0) saved.height = std::min(saved.height, tallest);
  if (saved.place) {
    ScreenRect& p = *saved.place;
    auto on = std::ranges::find_if(
        monitors, [&](const ScreenRect& area) { return contains(area, p.x, p.y); });
    // A corner on no current monitor drops the place, so the config keeps its own x and y.
    if (on == monitors.end()) {
      saved.place.reset();
    } else {
      // Moved back whole onto the monitor that shows its corner (a smaller screen than before).
      p.x = std::clamp(p.x, on->x, std::max(on->x, on->x + on->width - saved.width));
      p.y = std::clamp(p.y, on->y, std::max(on->y, on->y + on->height - saved.height));
    }
  }
  return saved;
}

std::filesystem::path geometry_file(const std::string& identifier) {
  return std::filesystem::path(g_get_user_state_dir()) / identifier / "windows.ini";
}

RestoredWindow restored_geometry(WindowConfig config, const std::filesystem::path& file) {
  KeyFile keys = load(file);
  const std::string& group = config.label;
  auto width = read_int(keys.get(), group, "width");
  auto height = read_int(keys.get(), group, "height");
  // A missing or too-small size discards the whole record, even a recorded maximised state.
  if (!width || !height || *width < kSmallest || *height < kSmallest) return {config, false};
  SavedGeometry saved{*width, *height, std::nullopt, false};
  auto x = read_int(keys.get(), group, "x");
  auto y = read_int(keys.get(), group, "y");
  // A place needs both coordinates; with only one, the window keeps the config's position.
  if (x && y) saved.place = ScreenRect{*x, *y, *width, *height};
  saved = fitted_to(saved, monitors_of(gdk_display_get_default()));
  config.width = saved.width;
  config.height = saved.height;
  if (saved.place) {
    config.x = saved.place->x;
    config.y = saved.place->y;
  }
  const bool maximized =
      g_key_file_get_boolean(keys.get(), group.c_str(), "maximized", nullptr) == TRUE;
  return {config, maximized};
}

void keep_geometry_when_closed(GtkWindow* window, const std::filesystem::path& file,
                               const std::string& label) {
  // The connection holds its own copies of the path and label, so the caller's strings need not
  // outlive the window.
  g_signal_connect_data(window, "unrealize", G_CALLBACK(on_unrealize),
                        new std::pair<std::filesystem::path, std::string>(file, label), free_where,
                        GConnectFlags(0));
}

}  // namespace host::gtk
