#include "menu.hpp"

#include <webkit/webkit.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "app.hpp"
#include "menu_keys.hpp"
#include "open_menus.hpp"
#include "page_menus.hpp"
#include "window.hpp"

namespace host::gtk {
namespace {

constexpr const char* kCustomAction = "quorix-menu";
constexpr const char* kStandardAction = "quorix-standard";

struct StandardSpec {
  StandardItem kind;
  std::string_view name;  // the action target
  std::optional<Accelerator> accelerator;
  bool bound;  // false: the key is shown only, the web view already acts on it
  std::optional<Accelerator> also = std::nullopt;  // a second key for the same item, not shown
};

constexpr Accelerator ctrl(char key, bool shift = false) {
  return Accelerator{.ctrl = true, .shift = shift, .key = key};
}

// The platform's keys for its standard items. Cut, copy, paste and select-all stay with the web
// view, which knows whether an editable element has the focus; the menu only shows them.
// WebKitGTK binds no key to undo and redo (a browser leaves them to its own menu), so the menu's
// keys carry them out, and Ctrl+Y redoes as it does on other desktops.
constexpr std::array kStandardItems{
    StandardSpec{StandardItem::Undo, "undo", ctrl('z'), true},
    StandardSpec{StandardItem::Redo, "redo", ctrl('z', true), true, ctrl('y')},
    StandardSpec{StandardItem::Cut, "cut", ctrl('x'), false},
    StandardSpec{StandardItem::Copy, "copy", ctrl('c'), false},
    StandardSpec{StandardItem::Paste, "paste", ctrl('v'), false},
    StandardSpec{StandardItem::SelectAll, "select-all", ctrl('a'), false},
    StandardSpec{StandardItem::CloseWindow, "close-window", ctrl('w'), true},
    StandardSpec{StandardItem::Minimize, "minimize", std::nullopt, false},
    StandardSpec{StandardItem::Maximize, "maximize", std::nullopt, false},
};

const StandardSpec* standard_spec(StandardItem kind) {
  for (const StandardSpec& spec : kStandardItems)
    if (spec.kind == kind) return &spec;
  return nullptr;
}

const StandardSpec* standard_spec(std::string_view name) {
  for (const StandardSpec& spec : kStandardItems)
    if (spec.name == name) return &spec;
  return nullptr;
}

}  // namespace

// Menu labels take "_" as the mark of a mnemonic; a caption is shown as it is written.
std::string label_text(std::string_view caption) {
  std::string label;
  for (char c : caption) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

// The accelerator in GTK's form, for the label beside the item.
std::string accel_name(const Accelerator& accelerator) {
  auto mods = GdkModifierType(0);
  if (accelerator.ctrl) mods = GdkModifierType(mods | GDK_CONTROL_MASK);
  if (accelerator.shift) mods = GdkModifierType(mods | GDK_SHIFT_MASK);
  if (accelerator.alt) mods = GdkModifierType(mods | GDK_ALT_MASK);
  if (accelerator.super) mods = GdkModifierType(mods | GDK_SUPER_MASK);
  gchar* name =
      gtk_accelerator_name(gdk_unicode_to_keyval(static_cast<guint>(accelerator.key)), mods);
  std::string text = name;
  g_free(name);
  return text;
}

namespace {

GMenuItem* new_item(std::string_view caption, const char* action, std::string_view target,
                    const std::optional<Accelerator>& accelerator) {
  GMenuItem* item = g_menu_item_new(label_text(caption).c_str(), nullptr);
  const std::string target_text(target);
  if (action != nullptr) {
    g_menu_item_set_action_and_target_value(item, action,
                                            g_variant_new_string(target_text.c_str()));
  }
  if (accelerator) g_menu_item_set_attribute(item, "accel", "s", accel_name(*accelerator).c_str());
  return item;
}

WebKitWebView* web_view_of(GtkWindow* window) {
  WebWindow* web_window = web_window_of(window);
  return web_window != nullptr ? web_window->view() : nullptr;
}

void run_standard(StandardItem kind, GtkWindow* window) {
  if (window == nullptr) return;
  auto edit = [window](const char* command) {
    if (WebKitWebView* view = web_view_of(window))
      webkit_web_view_execute_editing_command(view, command);
  };
  switch (kind) {
    case StandardItem::Undo:
      edit(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case StandardItem::Redo:
      edit(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case StandardItem::Cut:
      edit(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case StandardItem::Copy:
      edit(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case StandardItem::Paste:
      edit(WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case StandardItem::SelectAll:
      edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    // A close request like the window manager's: the run-event hook may hold it.
    case StandardItem::CloseWindow:
      gtk_window_close(window);
      break;
    case StandardItem::Minimize:
      gtk_window_minimize(window);
      break;
    case StandardItem::Maximize:
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      break;
  }
}

// Standard items act on the window whose menubar or keys chose them: a window action.
void on_standard_item(GSimpleAction*, GVariant* name, gpointer window) {
  if (const StandardSpec* spec = standard_spec(g_variant_get_string(name, nullptr)))
    run_standard(spec->kind, GTK_WINDOW(window));
}

}  // namespace

GMenuItem* standard_menu_item(StandardItem kind, std::string_view caption,
                              std::vector<AppMenu::Binding>& bindings) {
  const StandardSpec* spec = standard_spec(kind);
  const std::string action = std::string("win.") + kStandardAction;
  if (spec->bound && spec->accelerator) bindings.push_back({*spec->accelerator, {{}, spec->kind}});
  if (spec->bound && spec->also) bindings.push_back({*spec->also, {{}, spec->kind}});
  return new_item(caption, action.c_str(), spec->name, spec->accelerator);
}

namespace {

// Builds one submenu.
GMenu* new_submenu(const Submenu& submenu, std::vector<AppMenu::Binding>& bindings) {
  SectionedMenu menu;
  for (const MenuEntry& entry : submenu.entries) {
    if (const auto* custom = std::get_if<CustomItem>(&entry)) {
      // An item without an action is shown insensitive.
      const std::string action = std::string("app.") + kCustomAction;
      menu.add(new_item(custom->caption, custom->enabled ? action.c_str() : nullptr, custom->id,
                        custom->accelerator));
      if (custom->enabled && custom->accelerator)
        bindings.push_back({*custom->accelerator, {custom->id}});
    } else if (const auto* standard = std::get_if<PlatformItem>(&entry)) {
      menu.add(standard_menu_item(standard->kind, standard->caption, bindings));
    } else {
      menu.separator();
    }
  }
  return menu.finish();
}

}  // namespace

SectionedMenu::~SectionedMenu() {
  if (menu_ != nullptr) g_object_unref(menu_);
  g_object_unref(section_);
}

void SectionedMenu::add(GMenuItem* item) {
  g_menu_append_item(section_, item);
  g_object_unref(item);
}

void SectionedMenu::separator() {
  if (g_menu_model_get_n_items(G_MENU_MODEL(section_)) > 0)
    g_menu_append_section(menu_, nullptr, G_MENU_MODEL(section_));
  g_object_unref(section_);
  section_ = g_menu_new();
}

GMenu* SectionedMenu::finish() {
  separator();
  return std::exchange(menu_, nullptr);
}

AppMenu::AppMenu(App& app) : app_(app), root_(g_menu_new()) {}

AppMenu::~AppMenu() { g_object_unref(root_); }

void AppMenu::attach(GtkApplication* application) {
  // Set before any window is realized: a window takes the application's menubar when it is.
  gtk_application_set_menubar(application, G_MENU_MODEL(root_));
  GSimpleAction* custom = g_simple_action_new(kCustomAction, G_VARIANT_TYPE_STRING);
  g_signal_connect(custom, "activate", G_CALLBACK(on_custom_item), this);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(custom));
  g_object_unref(custom);
  g_signal_connect(application, "window-added", G_CALLBACK(on_window_added), this);
}

void AppMenu::install(const Menu& menu) {
  // Every page sends its captions when it starts; the same menu again leaves an open menu open.
  if (menu == default_menu_) return;
  default_menu_ = menu;
  if (!page_menu_shown_) show_default();
}

void AppMenu::show_page_menu(GMenuModel* menubar, std::vector<Binding> bindings) {
  page_menu_shown_ = true;
  close_open_menus();
  g_menu_remove_all(root_);
  for (int i = 0; i < g_menu_model_get_n_items(menubar); ++i) {
    GMenuItem* item = g_menu_item_new_from_model(menubar, i);
    g_menu_append_item(root_, item);
    g_object_unref(item);
  }
  bindings_ = std::move(bindings);
}

void AppMenu::show_default_again() {
  page_menu_shown_ = false;
  show_default();
}

void AppMenu::show_default() {
  const Menu& menu = default_menu_;
  std::vector<Binding> bindings;
  std::vector<GMenu*> submenus;
  for (const Submenu& submenu : menu.submenus) submenus.push_back(new_submenu(submenu, bindings));
  // The same root, new contents: open windows follow the model's changes.
  close_open_menus();
  g_menu_remove_all(root_);
  for (std::size_t i = 0; i < submenus.size(); ++i) {
    g_menu_append_submenu(root_, label_text(menu.submenus[i].caption).c_str(),
                          G_MENU_MODEL(submenus[i]));
    g_object_unref(submenus[i]);
  }
  bindings_ = std::move(bindings);
}

void AppMenu::on_window_added(GtkApplication*, GtkWindow* window, gpointer data) {
  if (GTK_IS_APPLICATION_WINDOW(window))
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);

  GSimpleAction* standard = g_simple_action_new(kStandardAction, G_VARIANT_TYPE_STRING);
  g_signal_connect(standard, "activate", G_CALLBACK(on_standard_item), window);
  g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(standard));
  g_object_unref(standard);

  // Capture phase: the menu's keys win over the page, as a menu's accelerators do.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), data);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

gboolean AppMenu::on_key_pressed(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                 GdkModifierType state, gpointer data) {
  auto* self = static_cast<AppMenu*>(data);
  GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  // A window that shows a menu bar of its own answers that menu's keys instead.
  const std::vector<Binding>* own = self->window_bindings(GTK_WINDOW(window));
  const std::vector<Binding>& bindings = own != nullptr ? *own : self->bindings_;
  if (bindings.empty()) return FALSE;

  KeyPress press{(state & GDK_CONTROL_MASK) != 0, (state & GDK_SHIFT_MASK) != 0,
                 (state & GDK_ALT_MASK) != 0,     (state & GDK_SUPER_MASK) != 0,
                 gdk_keyval_to_unicode(keyval),   0};
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  guint unshifted = 0;
  if (event != nullptr &&
      gdk_display_translate_key(gtk_widget_get_display(window), keycode, GdkModifierType(0),
                                static_cast<int>(gdk_key_event_get_layout(event)), &unshifted,
                                nullptr, nullptr, nullptr)) {
    press.physical = gdk_keyval_to_unicode(unshifted);
  }
  for (const Binding& binding : bindings) {
    if (!accelerator_matches(binding.accelerator, press)) continue;
    // A copy: the choice may install a new menu and replace the bindings.
    Target target = binding.target;
    self->choose(target, GTK_WINDOW(window));
    return TRUE;
  }
  return FALSE;
}

void AppMenu::on_custom_item(GSimpleAction*, GVariant* id, gpointer data) {
  static_cast<AppMenu*>(data)->choose({g_variant_get_string(id, nullptr)}, nullptr);
}

const std::vector<AppMenu::Binding>* AppMenu::window_bindings(GtkWindow* window) {
  WebWindow* web_window = web_window_of(window);
  return web_window != nullptr ? app_.page_menus().window_bindings(web_window->label()) : nullptr;
}

void AppMenu::choose(const Target& target, GtkWindow* window) {
  if (target.page_item != 0) {
    app_.page_menus().choose(target.page_item);
  } else if (!target.id.empty()) {
    app_.menu_event(target.id);
  } else {
    run_standard(target.standard, window);
  }
}

}  // namespace host::gtk
