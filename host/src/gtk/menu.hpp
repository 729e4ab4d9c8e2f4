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
  // Makes the menu the application's default menu (main thread). It is shown unless a page's menu
  // stands in its place; then it waits until that page's menu goes.
  void install(const Menu& menu);
  // The items the right-click menu adds where rich text is edited, in the installed menu's
  // language (main thread).
  const std::vector<CustomItem>& rich_text_items() const { return default_menu_.rich_text_items; }
  // Shows a page's menu bar in place of the default, with its accelerators (main thread).

  // What a choice stands for: a custom item's id, an item of a page's menu (page_item, its
  // serial), or (both empty) a standard item.
  struct Target {
    std::string id;
    StandardItem standard = StandardItem::Undo;
    unsigned page_item = 0;
  };
  struct Binding {
    Accelerator accelerator;
    Target target;
  };
  void show_page_menu(GMenuModel* menubar, std::vector<Binding> bindings);
  // The page's menu went: the default menu is shown again.
  void show_default_again();

 private:
  static void on_window_added(GtkApplication* application, GtkWindow* window, gpointer self);
  static gboolean on_key_pressed(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                 GdkModifierType state, gpointer self);
  static void on_custom_item(GSimpleAction* action, GVariant* id, gpointer self);
  void choose(const Target& target, GtkWindow* window);
  void show_default();
  const std::vector<Binding>* window_bindings(GtkWindow* window);

  App& app_;
  GMenu* root_;
  std::vector<Binding> bindings_;
  Menu default_menu_;
  bool page_menu_shown_ = false;
};

// A menu made of sections: a separator closes one, and empty sections are left out.
class SectionedMenu {
 public:
  SectionedMenu() : menu_(g_menu_new()), section_(g_menu_new()) {}
  ~SectionedMenu();
  SectionedMenu(const SectionedMenu&) = delete;
  SectionedMenu& operator=(const SectionedMenu&) = delete;
  // Takes the item.
  void add(GMenuItem* item);
  void separator();
  // The menu, owned by the caller.
  GMenu* finish();

 private:
  GMenu* menu_;
  GMenu* section_;
};

// Menu labels take "_" as the mark of a mnemonic: the caption as GTK shows it as written.
std::string label_text(std::string_view caption);
// The accelerator in GTK's form ("<Control>q"), for the label beside an item.
std::string accel_name(const Accelerator& accelerator);
// A standard item (its action runs on the window that shows the menu); its key, when the
// framework binds one, is added to `bindings`.
GMenuItem* standard_menu_item(StandardItem kind, std::string_view caption,
                              std::vector<AppMenu::Binding>& bindings);

}  // namespace host::gtk
