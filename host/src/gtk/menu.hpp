#pragma once
// The application menu on GTK: one root model that every window shows as its menubar, whose
// contents a new menu replaces in place (a new model would not reach the windows already open),
// and the keys of the menu's accelerators.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "host/menu.hpp"

namespace host::gtk {

class App;

class AppMenu {
 public:
  explicit AppMenu(App& app);
  ~AppMenu();
  AppMenu(const AppMenu&) = delete;
  AppMenu& operator=(const AppMenu&) = delete;

  // Before the first window opens (main thread): the root model becomes the menubar, and every
  // window the application gets from now on shows it and answers its accelerator keys.
  void attach(GtkApplication* application);
  // Replaces the menubar's contents and the accelerators (main thread).
  void install(const Menu& menu);

  // What a choice stands for: a custom item's id, or (id empty) a standard item.
  struct Target {
    std::string id;
    StandardItem standard = StandardItem::Undo;
  };
  struct Binding {
    Accelerator accelerator;
    Target target;
  };

 private:
  static void on_window_added(GtkApplication* application, GtkWindow* window, gpointer self);
  static gboolean on_key_pressed(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                 GdkModifierType state, gpointer self);
  static void on_custom_item(GSimpleAction* action, GVariant* id, gpointer self);
  void choose(const Target& target, GtkWindow* window);

  App& app_;
  GMenu* root_;
  std::vector<Binding> bindings_;
};

}  // namespace host::gtk
