#pragma once
// The default icon of every window, from the context's RGBA image.
#include <string>

#include "host/context.hpp"

namespace host::gtk {

// GTK 4 takes window icons only by name from the icon theme, so the image is written once as a
// PNG into a private folder that joins the theme's search path. An icon that does not fit its
// size, or a folder that cannot be written, leaves the desktop's default icon.
void install_default_window_icon(const Icon& icon, const std::string& identifier);

}  // namespace host::gtk
