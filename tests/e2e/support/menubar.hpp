#pragma once
// The captions of the menu bars a window shows, left to right, as GTK lays them out ("One Two").
#include <gtk/gtk.h>

#include <string>

namespace e2e {

inline void collect_menubar_captions(GtkWidget* widget, std::string& captions) {
  if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkPopoverMenuBarItem") == 0) {
    if (GtkWidget* label = gtk_widget_get_first_child(widget); label && GTK_IS_LABEL(label))
      captions += std::string(captions.empty() ? "" : " ") + gtk_label_get_text(GTK_LABEL(label));
    return;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    if (gtk_widget_get_visible(child)) collect_menubar_captions(child, captions);
}

inline std::string menubar_captions(GtkWidget* window) {
  std::string captions;
  collect_menubar_captions(window, captions);
  return captions;
}

}  // namespace e2e
