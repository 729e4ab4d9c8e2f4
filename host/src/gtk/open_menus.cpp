/*
 * Closes menubar menus by walking every toplevel window's widget tree and popping down each
 * visible popover found under a popover menubar.
 */
#include "open_menus.hpp"

#include <gtk/gtk.h>

namespace host::gtk {
namespace {

// A menubar's menus are popovers parented to its items.
void close_popovers_under(GtkWidget* widget, bool in_menubar) {
  in_menubar = in_menubar || GTK_IS_POPOVER_MENU_BAR(widget);
  // It stops at the popover, so nothing inside an open menu is visited after that menu is closed.
  if (in_menubar && GTK_IS_POPOVER(widget) && gtk_widget_get_visible(widget)) {
    gtk_popover_popdown(GTK_POPOVER(widget));
    return;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    close_popovers_under(child, in_menubar);
}

}  // namespace

void close_open_menus() {
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    // get_item hands over a new reference, which is why it is dropped after each visit.
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, i));
    close_popovers_under(window, false);
    g_object_unref(window);
  }
}

}  // namespace host::gtk
