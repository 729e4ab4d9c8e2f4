#include "icon.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>

namespace host::gtk {

void install_default_window_icon(const Icon& icon, const std::string& identifier) {
  if (icon.width <= 0 || icon.height <= 0 || identifier.empty() ||
      icon.rgba.size() !=
          static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;

  std::filesystem::path folder =
      std::filesystem::path(g_get_user_runtime_dir()) / (identifier + "-icons");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return;
  std::filesystem::path file = folder / (identifier + ".png");

  GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(icon.width, icon.height, GDK_MEMORY_R8G8B8A8, pixels,
                                               static_cast<gsize>(icon.width) * 4);
  bool saved = gdk_texture_save_to_png(texture, file.c_str());
  g_object_unref(texture);
  g_bytes_unref(pixels);
  if (!saved) return;

  gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), folder.c_str());
  gtk_window_set_default_icon_name(identifier.c_str());
}

}  // namespace host::gtk
