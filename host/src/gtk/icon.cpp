#include "icon.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "image.hpp"

namespace host::gtk {
namespace {

// GTK finds a window's icon only inside an icon theme: a file lying loose in a search folder is
// found by a lookup but not offered as a window icon. So the picture goes where the hicolor theme
// keeps application icons of its size: <folder>/hicolor/<S>x<S>/apps/<name>.png.
int theme_size(int width, int height) {
  constexpr int kSizes[] = {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};
  for (int size : kSizes)
    if (size >= std::max(width, height)) return size;
  return 512;
}

// Writes the texture as the icon `name` into a folder of its own that joins the icon theme's
// search path (a new folder makes the theme look again), and gives the icon's name.
std::optional<std::string> themed_icon(GdkTexture* texture, const std::string& identifier,
                                       const std::string& name) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || identifier.empty()) return std::nullopt;
  const std::filesystem::path base =
      std::filesystem::path(g_get_user_runtime_dir()) / (identifier + "-icons") / name;
  int size = theme_size(gdk_texture_get_width(texture), gdk_texture_get_height(texture));
  const std::filesystem::path folder =
      base / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::nullopt;
  if (!gdk_texture_save_to_png(texture, (folder / (name + ".png")).c_str())) return std::nullopt;
  gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), base.c_str());
  return name;
}

}  // namespace

void install_default_window_icon(const Icon& icon, const std::string& identifier) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() !=
          static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return;
  GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(icon.width, icon.height, GDK_MEMORY_R8G8B8A8, pixels,
                                               static_cast<gsize>(icon.width) * 4);
  g_bytes_unref(pixels);
  if (auto name = themed_icon(texture, identifier, identifier))
    gtk_window_set_default_icon_name(name->c_str());
  g_object_unref(texture);
}

bool set_window_icon(GtkWindow* window, Image& image, const std::string& identifier) {
  static unsigned next = 1;  // main thread
  auto name =
      themed_icon(image.texture(), identifier, identifier + "-window-" + std::to_string(next++));
  if (name) gtk_window_set_icon_name(window, name->c_str());
  return name.has_value();
}

}  // namespace host::gtk
