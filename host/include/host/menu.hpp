#pragma once
// The application menu, described apart from any toolkit: submenus holding the application's own
// items (an id, delivered to the menu-event hook when chosen, and an optional accelerator), the
// platform's standard items, and separators. Everything here is plain data and may be made on any
// thread; AppHandle::set_menu installs a made menu.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

// Items whose action the platform performs on the focused window; the application gives only
// the caption. Edit items run the web view's editing commands; Close Window sends a close request
// that the run-event hook may hold.
enum class StandardItem {
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  CloseWindow,
  Minimize,
  Maximize
};

// A key with modifiers. `key` is one printable ASCII character, letters in lower case; a key
// that needs Shift on the keyboard (Shift+1) is named by its unshifted character.
struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  char key = 0;
  bool operator==(const Accelerator&) const = default;
};

// Parses the framework's text form, modifiers and one key joined by "+" ("CmdOrCtrl+Shift+1",
// "CmdOrCtrl+,"). CmdOrCtrl (and CommandOrControl) is Ctrl here. Nullopt for anything else.
std::optional<Accelerator> parse_accelerator(std::string_view text);

struct CustomItem {
  std::string id;
  std::string caption;
  bool enabled = true;
  std::optional<Accelerator> accelerator;
  bool operator==(const CustomItem&) const = default;
};

struct PlatformItem {
  StandardItem kind;
  std::string caption;
  bool operator==(const PlatformItem&) const = default;
};

struct Separator {
  bool operator==(const Separator&) const = default;
};

using MenuEntry = std::variant<CustomItem, PlatformItem, Separator>;

struct Submenu {
  std::string caption;
  std::vector<MenuEntry> entries;
  bool operator==(const Submenu&) const = default;
};

// The menubar: submenus left to right; and the application's items of the right-click menu where
// rich text is being edited (not in a one-line field), shown after the editing items. Choosing
// one sends the framework's menu event with the item's id to the page that was clicked.
struct Menu {
  std::vector<Submenu> submenus;
  std::vector<CustomItem> rich_text_items;
  bool operator==(const Menu&) const = default;
};

// The makers give the entry or the framework's error text. An accelerator text that does not
// parse leaves the item without one; it is not an error.
std::expected<MenuEntry, std::string> make_menu_item(std::string id, std::string caption,
                                                     bool enabled,
                                                     std::optional<std::string_view> accelerator);
std::expected<MenuEntry, std::string> make_standard_item(StandardItem kind, std::string caption);
std::expected<Submenu, std::string> make_submenu(std::string caption,
                                                 std::vector<MenuEntry> entries);

// The first text of the menu the toolkit could not show as it is, as the makers report it.
std::expected<void, std::string> check_menu(const Menu& menu);

}  // namespace host
