#pragma once
// Menus a page builds (menu new, append, ...), held as resources of its window: a menu, its
// submenus and items form a tree the page changes at will. A menu can stand as the application's
// menu bar (in place of the default menu, until the page that set it goes), as one window's own
// menu bar, or show as a context menu at the pointer. Choosing an item sends the framework's menu
// event to the page that made it: "quorix://menu-event" with the item's id as the payload.
// Main thread only.
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/menu.hpp"
#include "host/resources.hpp"
#include "menu.hpp"

namespace host::gtk {

class App;
class Image;
class PageMenus;
class WebWindow;

inline constexpr std::string_view kMenuEvent = "quorix://menu-event";

enum class MenuKind { Menu, Submenu, Item, Check, Icon, Predefined };

// Predefined items the framework carries out itself when chosen, apart from the window's
// standard items: a request to quit (as the desktop session's, which the application may hold
// while its pages store), full screen for the active window, and the about box.
enum class AppAction { None, Quit, Fullscreen, About };

// "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);

class MenuNode final : public Resource {
 public:
  static constexpr std::string_view kKind = "menu";
  ~MenuNode() override;
  std::string_view kind() const override { return kKind; }

  bool holds_items() const { return type == MenuKind::Menu || type == MenuKind::Submenu; }
  bool is_choosable() const {
    return type == MenuKind::Item || type == MenuKind::Check || type == MenuKind::Icon ||
           app_action != AppAction::None;
  }
  // This node, or one of the nodes below it, is `other`.
  bool contains(const MenuNode* other) const;

  // Keeps what the menus show in step with a change of `enabled` or `checked`.
  void sync_action();

  const MenuKind type;
  const std::string id;
  const std::string window;  // whose page made it and gets its events
  const unsigned serial;     // names its action: "app.quorix-page-menu-{serial}"
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<Image> icon;
  std::optional<StandardItem> standard;  // Predefined: the item, or none for a separator
  const AppAction app_action;
  std::vector<std::shared_ptr<MenuNode>> items;

 private:
  friend class PageMenus;
  MenuNode(PageMenus& menus, MenuKind kind, AppAction action, std::string id, std::string window,
           unsigned serial);
  PageMenus& menus_;
  GSimpleAction* action_ = nullptr;
};

class PageMenus {
 public:
  explicit PageMenus(App& app) : app_(app) {}
  PageMenus(const PageMenus&) = delete;
  PageMenus& operator=(const PageMenus&) = delete;

  void attach(GtkApplication* application) { application_ = application; }
  // The application ends: the menus let go of it before it goes.
  void detach() {
    app_menu_.reset();
    window_menus_.clear();
    application_ = nullptr;
  }

  // A new node of the window's page; an empty id gets one of its own.
  std::shared_ptr<MenuNode> make(MenuKind kind, std::string id, std::string window,
                                 AppAction action = AppAction::None);

  // Shows the change of a menu's items, texts, keys or icons wherever the menu stands.
  void changed();

  // The menu stands as the application's menu bar; gives the page menu it replaced, if any.
  std::shared_ptr<MenuNode> set_app_menu(std::shared_ptr<MenuNode> menu);
  // The menu stands as the window's own menu bar; gives the one it replaced, if any.
  std::shared_ptr<MenuNode> set_window_menu(WebWindow& window, std::shared_ptr<MenuNode> menu);
  // Shows the menu as a context menu of the window's page: at the point (logical pixels of the
  // page), else at the pointer.
  void popup(WebWindow& window, const MenuNode& menu, std::optional<std::pair<double, double>> at);

  // The keys of the window's own menu bar; nullptr when it shows none.
  const std::vector<AppMenu::Binding>* window_bindings(std::string_view label) const;
  // An item was chosen (through a menu or its key).
  void choose(unsigned serial);
  // The page went: the menus it set up stop standing anywhere.
  void page_gone(std::string_view label);

 private:
  friend class MenuNode;
  struct WindowMenu {
    std::shared_ptr<MenuNode> menu;
    std::vector<AppMenu::Binding> bindings;
  };
  // The node's items as a menu model; the keys of its items are added to `bindings`.
  GMenu* render(const MenuNode& menu, std::vector<AppMenu::Binding>& bindings);
  void show_app_menu();
  void show_window_menu(const std::string& label, WindowMenu& entry);
  static void on_activate(GSimpleAction* action, GVariant* parameter, gpointer self);
  void carry_out(AppAction action);

  App& app_;
  GtkApplication* application_ = nullptr;
  unsigned next_serial_ = 1;
  std::map<unsigned, std::weak_ptr<MenuNode>> nodes_;
  std::shared_ptr<MenuNode> app_menu_;
  std::map<std::string, WindowMenu, std::less<>> window_menus_;
};

}  // namespace host::gtk
