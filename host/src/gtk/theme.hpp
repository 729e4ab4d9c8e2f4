#pragma once
// Whether the desktop is light or dark, as the window group's theme query answers it.
#include <gtk/gtk.h>

#include <string>

namespace host::gtk {

// "dark" or "light": the desktop's colour scheme through the settings portal when one runs (the
// choice GNOME, KDE and others publish), else what GTK's own settings ask for (a dark variant
// preferred, or a theme named "...-dark"). Main thread; waits half a second at most for the bus.
std::string desktop_theme(GtkWidget* widget);

}  // namespace host::gtk
