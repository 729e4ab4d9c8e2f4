/*
 * Turns trees of MenuNode into GMenu models for the application's menu bar, for per-window menu
 * bars and for context popovers. Each choosable node gets its own GSimpleAction on the
 * application, named by the node's serial. Activating one goes on_activate, then choose, which
 * either runs a framework AppAction or toggles a check mark and emits the menu event to the node's
 * window. nodes_ holds weak pointers, so an action never keeps its node alive. A dying node
 * removes its entry and its action on the main thread. render also collects accelerator bindings,
 * and changed() re-renders every place a menu stands.
 */
#include "page_menus.hpp"

#include <fmt/format.h>

#include <array>

#include "app.hpp"
#include "image.hpp"
#include "main_thread.hpp"
#include "window.hpp"

namespace host::gtk {
namespace {

// One table serves both lookup directions; it has an entry for each of the six enumerators.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKindNames{{
    {MenuKind::Menu, "Menu"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::Item, "MenuItem"},
    {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},
    {MenuKind::Predefined, "Predefined"},
}};

// Serials come from one increasing counter and are never reused, so action names cannot collide.
std::string action_name(unsigned serial) { return fmt::format("quorix-page-menu-{}", serial); }

}  // namespace

std::string_view menu_kind_name(MenuKind kind) {
  for (auto [k, name] : kKindNames)
    if (k == kind) return name;
  return "";
}

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (auto [kind, n] : kKindNames)
    if (n == name) return kind;
  return std::nullopt;
}

// ---- nodes -----------------------------------------------------------------------------------

MenuNode::MenuNode(PageMenus& menus, MenuKind kind, AppAction action, std::string id,
                   std::string window, unsigned serial)
    : type(kind),
      id(std::move(id)),
      window(std::move(window)),
      serial(serial),
      app_action(action),
      menus_(menus) {}

MenuNode::~MenuNode() {
  // The last holder may let go on a worker (a task that looked the id up); GTK and the table of
  // nodes are the main thread's.
  run_on_main([menus = &menus_, serial = serial, action = action_] {
    // Serials are unique, so this erases only this node's own, already expired entry.
    menus->nodes_.erase(serial);
    // Only choosable nodes made while an application was attached hold an action.
    if (action == nullptr) return;
    // After detach there is no map left to remove from, so the action only loses this reference.
    if (menus->application_ != nullptr)
      g_action_map_remove_action(G_ACTION_MAP(menus->application_), action_name(serial).c_str());
    g_object_unref(action);
  });
}

bool MenuNode::contains(const MenuNode* other) const {
  if (this == other) return true;
  for (const auto& item : items)
    if (item->contains(other)) return true;
  return false;
}

void MenuNode::sync_action() {
  if (action_ == nullptr) return;
  g_simple_action_set_enabled(action_, enabled);
  // Only check items were created stateful, so only they take a state.
  if (type == MenuKind::Check) g_simple_action_set_state(action_, g_variant_new_boolean(checked));
}

// ---- the menus in use ------------------------------------------------------------------------

std::shared_ptr<MenuNode> PageMenus::make(MenuKind kind, std::string id, std::string window,
                                          AppAction action) {
  unsigned serial = next_serial_++;
  // Serial 7, for example, gets the id "quorix-menu-7".
  if (id.empty()) id = fmt::format("quorix-menu-{}", serial);
  std::shared_ptr<MenuNode> node(
      new MenuNode(*this, kind, action, std::move(id), std::move(window), serial));
  nodes_.emplace(serial, node);
  // A node made before attach, or after detach, gets no action.
  if (node->is_choosable() && application_ != nullptr) {
    // Each item has an action of its own: a check item's state is its check mark, and the
    // menus GTK shows follow the action's state and sensitivity by themselves.
    const std::string name = action_name(serial);
    node->action_ =
        kind == MenuKind::Check
            ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(FALSE))
            : g_simple_action_new(name.c_str(), nullptr);
    // Stores the serial on the action, so the shared static handler finds the node through nodes_
    // without holding it.
    g_object_set_data(G_OBJECT(node->action_), "quorix-serial", GUINT_TO_POINTER(serial));
    g_signal_connect(node->action_, "activate", G_CALLBACK(on_activate), this);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(node->action_));
  }
  return node;
}

void PageMenus::on_activate(GSimpleAction* action, GVariant*, gpointer self) {
  static_cast<PageMenus*>(self)->choose(
      GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(action), "quorix-serial")));
}

void PageMenus::choose(unsigned serial) {
  auto found = nodes_.find(serial);
  // Ignored when the node is already gone or disabled, including when it was reached through its
  // key.
  std::shared_ptr<MenuNode> held = found != nodes_.end() ? found->second.lock() : nullptr;
  if (!held || !held->enabled) return;
  MenuNode& node = *held;
  // Framework actions never send the menu event to the page.
  if (node.app_action != AppAction::None) return carry_out(node.app_action);
  if (node.type == MenuKind::Check) {
    // Toggled before the event is sent, so the page sees the new mark; the payload is only the
    // node's id.
    node.checked = !node.checked;
    node.sync_action();
  }
  app_.emit_to_window(node.window, kMenuEvent, Json(node.id));
}

void PageMenus::carry_out(AppAction action) {
  // Can be null: Fullscreen then does nothing, and the about box opens without a parent window.
  GtkWindow* active = gtk_application_get_active_window(application_);
  switch (action) {
    case AppAction::Quit:
      // As the desktop session's request: the application may first let its pages store.
      app_.request_quit();
      break;
    case AppAction::Fullscreen:
      if (active == nullptr) break;
      if (gtk_window_is_fullscreen(active))
        gtk_window_unfullscreen(active);
      else
        gtk_window_fullscreen(active);
      break;
    case AppAction::About: {
      const Identity& identity = app_.context().identity;
      gtk_show_about_dialog(active, "program-name", identity.product_name.c_str(), "version",
                            identity.version.c_str(), "comments", identity.description.c_str(),
                            "logo-icon-name", identity.identifier.c_str(), nullptr);
      break;
    }
    case AppAction::None:
      break;
  }
}

GMenu* PageMenus::render(const MenuNode& menu, std::vector<AppMenu::Binding>& bindings) {
  SectionedMenu out;
  // Children of kind Menu, which match no branch, are left out of the model.
  for (const auto& child : menu.items) {
    const MenuNode& node = *child;
    if (node.type == MenuKind::Submenu) {
      GMenu* submenu = render(node, bindings);
      out.add(g_menu_item_new_submenu(label_text(node.text).c_str(), G_MENU_MODEL(submenu)));
      g_object_unref(submenu);
    } else if (node.type == MenuKind::Predefined && node.app_action == AppAction::None) {
      if (node.standard)
        out.add(standard_menu_item(*node.standard, node.text, bindings));
      else
        out.separator();
    } else if (node.is_choosable()) {
      GMenuItem* item = g_menu_item_new(label_text(node.text).c_str(), nullptr);
      g_menu_item_set_action_and_target_value(item, ("app." + action_name(node.serial)).c_str(),
                                              nullptr);
      if (node.accelerator) {
        g_menu_item_set_attribute(item, "accel", "s", accel_name(*node.accelerator).c_str());
        // Each accelerator is recorded with the node's serial, alongside the accel attribute the
        // menu displays.
        bindings.push_back({*node.accelerator, {{}, StandardItem::Undo, node.serial}});
      }
      if (node.icon) g_menu_item_set_icon(item, G_ICON(node.icon->texture()));
      out.add(item);
    }
  }
  // The caller owns the returned model and drops it after handing it on.
  return out.finish();
}

void PageMenus::changed() {
  show_app_menu();
  // Every place is re-rendered, whichever menu actually changed.
  for (auto& [label, entry] : window_menus_) show_window_menu(label, entry);
}

void PageMenus::show_app_menu() {
  if (!app_menu_) return app_.app_menu().show_default_again();
  std::vector<AppMenu::Binding> bindings;
  GMenu* model = render(*app_menu_, bindings);
  app_.app_menu().show_page_menu(G_MENU_MODEL(model), std::move(bindings));
  g_object_unref(model);
}

void PageMenus::show_window_menu(const std::string& label, WindowMenu& entry) {
  auto window = app_.find_web_window(label);
  if (!window) return;
  // Cleared first, so keys from the previous render do not linger.
  entry.bindings.clear();
  GMenu* model = render(*entry.menu, entry.bindings);
  window->show_menu_bar(G_MENU_MODEL(model));
  g_object_unref(model);
}

std::shared_ptr<MenuNode> PageMenus::set_app_menu(std::shared_ptr<MenuNode> menu) {
  std::shared_ptr<MenuNode> previous = std::exchange(app_menu_, std::move(menu));
  show_app_menu();
  return previous;
}

std::shared_ptr<MenuNode> PageMenus::set_window_menu(WebWindow& window,
                                                     std::shared_ptr<MenuNode> menu) {
  // operator[] makes the entry on a window's first menu.
  WindowMenu& entry = window_menus_[window.label()];
  std::shared_ptr<MenuNode> previous = std::exchange(entry.menu, std::move(menu));
  show_window_menu(window.label(), entry);
  return previous;
}

const std::vector<AppMenu::Binding>* PageMenus::window_bindings(std::string_view label) const {
  auto found = window_menus_.find(label);
  return found != window_menus_.end() ? &found->second.bindings : nullptr;
}

void PageMenus::page_gone(std::string_view label) {
  // The app menu goes only if the gone page made it; the default menu then comes back.
  if (app_menu_ && app_menu_->window == label) {
    app_menu_.reset();
    show_app_menu();
  }
  for (auto it = window_menus_.begin(); it != window_menus_.end();) {
    // An entry goes when it is the gone window's own, or when its menu was made by the gone page
    // for another window.
    if (it->first != label && it->second.menu->window != label) {
      ++it;
      continue;
    }
    // The window may already be gone, in which case only the entry is dropped.
    if (auto window = app_.find_web_window(it->first)) window->show_menu_bar(nullptr);
    it = window_menus_.erase(it);
  }
}

// ---- context menus ---------------------------------------------------------------------------

namespace {

// Where the pointer is over the widget, in its own coordinates; nullopt when it is elsewhere.
std::optional<std::pair<double, double>> pointer_over(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (surface == nullptr || pointer == nullptr) return std::nullopt;
  double x = 0, y = 0, offset_x = 0, offset_y = 0;
  if (!gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) return std::nullopt;
  // The surface position includes the native's transform: a pointer at (110, 60) with a transform
  // of (10, 10) lies at (100, 50) in the native.
  gtk_native_get_surface_transform(native, &offset_x, &offset_y);
  double wx = 0, wy = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(native), widget, x - offset_x, y - offset_y, &wx,
                                        &wy))
    return std::nullopt;
  // Outside the widget's bounds yields nullopt, so popup falls back to the page's middle.
  if (wx < 0 || wy < 0 || wx >= gtk_widget_get_width(widget) || wy >= gtk_widget_get_height(widget))
    return std::nullopt;
  return std::pair{wx, wy};
}

void on_popover_closed(GtkPopover* popover, gpointer) {
  // Unparented after the item's action ran: the popover emits "closed" before it activates.
  g_object_ref(popover);
  // The reference taken above keeps the popover alive until this deferred task runs.
  post_to_main([popover] {
    if (gtk_widget_get_parent(GTK_WIDGET(popover)) != nullptr)
      gtk_widget_unparent(GTK_WIDGET(popover));
    g_object_unref(popover);
  });
}

}  // namespace

void PageMenus::popup(WebWindow& window, const MenuNode& menu,
                      std::optional<std::pair<double, double>> at) {
  GtkWidget* page = GTK_WIDGET(window.view());
  std::vector<AppMenu::Binding> unused;  // a context menu's keys work only while it is open
  GMenu* model = render(menu, unused);
  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
  g_object_unref(model);
  // Parented to the page, so the spot it points to is in the page's own coordinates.
  gtk_widget_set_parent(popover, page);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  if (!at) at = pointer_over(page);
  // Nowhere to point at (the pointer is outside the page): the page's middle.
  auto [x, y] =
      at.value_or(std::pair{gtk_widget_get_width(page) / 2.0, gtk_widget_get_height(page) / 2.0});
  // Truncated to whole pixels, as a 1×1 rectangle at the point.
  GdkRectangle spot{static_cast<int>(x), static_cast<int>(y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &spot);
  // Every popup builds a fresh popover, and this handler unparents it once it has closed.
  g_signal_connect(popover, "closed", G_CALLBACK(on_popover_closed), nullptr);
  gtk_popover_popup(GTK_POPOVER(popover));
}

}  // namespace host::gtk
