#pragma once
// Whether the desktop is light or dark, as the window group's theme query answers it.
#include <gtk/gtk.h>

#include <string>

namespace host::gtk {

// "dark" or "light": the desktop's colour scheme through the settings portal when one runs (the
// choice GNOME, KDE and others publish), else what GTK's own settings ask for (a dark variant
// preferred, or a theme named "...-dark"). Main thread; waits half a second at most for the bus.
std::string desktop_theme(GtkWidget* widget);

// Makes GTK, and with it the pages' `prefers-color-scheme`, follow the settings portal's colour
// scheme now and whenever the user changes it. GTK 4 reads only its own settings (settings.ini,
// XSETTINGS); the portal is where today's desktops publish the choice. Without a portal, GTK's
// own settings stand. Main thread.
void follow_desktop_color_scheme();

}  // namespace host::gtk
