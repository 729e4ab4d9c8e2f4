// Making menu entries and reading accelerator texts, apart from any toolkit.
#include "host/menu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace host {
namespace {

// Compares byte by byte through std::tolower, so "SHIFT" equals "Shift"; texts of different
// lengths never match.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_any_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view n) { return equals_ignoring_case(name, n); });
}

// Adds one modifier; false for a name that is not one.
bool add_modifier(Accelerator& accelerator, std::string_view name) {
  // Names match ignoring case. Every CmdOrCtrl spelling sets ctrl here, while Cmd, Command, Meta
  // and Super set super; a name given twice just sets the same flag again.
  if (is_any_of(name, {"CmdOrCtrl", "CommandOrControl", "CmdOrControl", "CommandOrCtrl", "Ctrl",
                       "Control"})) {
    accelerator.ctrl = true;
  } else if (is_any_of(name, {"Shift"})) {
    accelerator.shift = true;
  } else if (is_any_of(name, {"Alt", "Option"})) {
    accelerator.alt = true;
  } else if (is_any_of(name, {"Super", "Cmd", "Command", "Meta"})) {
    accelerator.super = true;
  } else {
    return false;
  }
  return true;
}

// The toolkit takes texts as C strings: a NUL would cut the text short without a word.
std::expected<void, std::string> check_text(std::string_view what, std::string_view text) {
  // Text without a NUL passes. Otherwise the error shows the text with each NUL turned into a
  // space, so the message itself can still be passed on as a C string.
  if (text.find('\0') == std::string_view::npos) return {};
  std::string shown(text);
  std::replace(shown.begin(), shown.end(), '\0', ' ');
  return std::unexpected(fmt::format("the menu {} `{}` holds a NUL character", what, shown));
}

std::expected<void, std::string> check_entry(const MenuEntry& entry) {
  if (const auto* item = std::get_if<CustomItem>(&entry)) {
    // An empty id is refused first, and the id is checked before the caption, so a problem in the
    // id is the one reported.
    if (item->id.empty()) return std::unexpected("a menu item needs an id");
    if (auto id = check_text("item id", item->id); !id) return id;
    return check_text("caption", item->caption);
  }
  if (const auto* item = std::get_if<PlatformItem>(&entry)) {
    return check_text("caption", item->caption);
  }
  // Any other alternative of MenuEntry passes unchecked.
  return {};
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  // Each piece before a '+' must be a modifier, and the piece after the last '+' is the key:
  // "CmdOrCtrl+Shift+S" sets ctrl and shift with key 's'. An empty piece fails, so "Ctrl++" gives
  // nullopt.
  std::size_t start = 0;
  for (std::size_t plus = text.find('+'); plus != std::string_view::npos;
       plus = text.find('+', start)) {
    if (!add_modifier(accelerator, text.substr(start, plus - start))) return std::nullopt;
    start = plus + 1;
  }
  std::string_view key = text.substr(start);
  // The key must be exactly one printable, non-space byte. It is stored in lower case, so "S" and
  // "s" give the same accelerator.
  if (key.size() != 1) return std::nullopt;
  const auto c = static_cast<unsigned char>(key.front());
  if (!std::isgraph(c)) return std::nullopt;
  accelerator.key = static_cast<char>(std::tolower(c));
  return accelerator;
}

std::expected<MenuEntry, std::string> make_menu_item(std::string id, std::string caption,
                                                     bool enabled,
                                                     std::optional<std::string_view> accelerator) {
  // An accelerator text that does not parse leaves the item with no accelerator; only the id or
  // the caption can make this call fail.
  MenuEntry entry = CustomItem{std::move(id), std::move(caption), enabled,
                               accelerator ? parse_accelerator(*accelerator) : std::nullopt};
  if (auto checked = check_entry(entry); !checked) return std::unexpected(checked.error());
  return entry;
}

std::expected<MenuEntry, std::string> make_standard_item(StandardItem kind, std::string caption) {
  MenuEntry entry = PlatformItem{kind, std::move(caption)};
  if (auto checked = check_entry(entry); !checked) return std::unexpected(checked.error());
  return entry;
}

std::expected<Submenu, std::string> make_submenu(std::string caption,
                                                 std::vector<MenuEntry> entries) {
  // Only the caption is checked here; the entries are taken as given, and check_menu checks them
  // when the whole menu is checked.
  if (auto checked = check_text("caption", caption); !checked)
    return std::unexpected(checked.error());
  return Submenu{std::move(caption), std::move(entries)};
}

std::expected<void, std::string> check_menu(const Menu& menu) {
  // Stops at the first problem, in this order: each submenu's caption, then its entries, then the
  // rich-text items.
  for (const Submenu& submenu : menu.submenus) {
    if (auto checked = check_text("caption", submenu.caption); !checked) return checked;
    for (const MenuEntry& entry : submenu.entries) {
      if (auto checked = check_entry(entry); !checked) return checked;
    }
  }
  for (const CustomItem& item : menu.rich_text_items) {
    if (auto checked = check_entry(item); !checked) return checked;
  }
  return {};
}

}  // namespace host
