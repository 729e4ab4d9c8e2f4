#pragma once
// A window's size and place kept from one run to the next in the user's state folder
// ($XDG_STATE_HOME/<identifier>/windows.ini, one group per window label): the shell, not the
// page, keeps them, because the window needs them before it is shown and before its page loads.
// A place whose corner no monitor shows any more is dropped (the desktop places the window), one
// that reaches past its monitor's edges is moved back onto it, and a size larger than every
// monitor is cut to the largest. Positions are logical pixels.
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "host/context.hpp"

namespace host::gtk {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct SavedGeometry {
  int width = 0;
  int height = 0;
  std::optional<ScreenRect> place;  // x and y of the frame's top-left corner
  bool maximized = false;
};

// The saved geometry fitted to the monitors there are now: the size at most the largest
// monitor's, the place only when its corner lies on one of them, and then whole on that one.
SavedGeometry fitted_to(SavedGeometry saved, std::span<const ScreenRect> monitors);

// The file of the application's kept window geometries.
std::filesystem::path geometry_file(const std::string& identifier);

struct RestoredWindow {
  WindowConfig config;  // with the size and place the window had when it last closed
  bool maximized = false;
};

// The window as it was when it last closed, on the display's monitors; `config` as it is when
// nothing was kept.
RestoredWindow restored_geometry(WindowConfig config, const std::filesystem::path& file);

// Writes the window's size, place and maximized state into the file (group `label`). Main thread.
void save_geometry(GtkWindow* window, const std::filesystem::path& file, const std::string& label);

// Saves them when the window is taken down (closed or destroyed). Main thread.
void keep_geometry_when_closed(GtkWindow* window, const std::filesystem::path& file,
                               const std::string& label);

}  // namespace host::gtk
