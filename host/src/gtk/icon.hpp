#pragma once
// Window icons. GTK 4 takes them only by name from the icon theme, so an image is written once as a
// PNG into a private icon theme folder that joins the theme's search path, under a name of its own.
#include <gtk/gtk.h>

#include <string>

#include "host/context.hpp"

namespace host::gtk {

class Image;

// The default icon of every window, from the context's RGBA image. An icon that does not fit its
// size, or a folder that cannot be written, leaves the desktop's default icon.
void install_default_window_icon(const Icon& icon, const std::string& identifier);

// One window's own icon (main thread); false when it could not be written.
bool set_window_icon(GtkWindow* window, Image& image, const std::string& identifier);

}  // namespace host::gtk
