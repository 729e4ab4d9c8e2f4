/*
 * Builds the application menu from localized captions. Small helpers wrap the construction of each
 * item in std::expected, and add_submenu collects the entries of one submenu. build_app_menu
 * assembles the six submenus in order and then the rich-text item, and install_app_menu passes the
 * result to the host. Every entry and submenu is attempted even after an error, but only the first
 * error is returned.
 */
#include "core/menu/app_menu.hpp"

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace core {
namespace {

// The application submenu carries the product name in every language.
constexpr std::string_view kProductName = "Quorix";

using Entry = std::expected<host::MenuEntry, std::string>;

Entry custom(std::string_view id, const std::string& caption,
             std::optional<std::string_view> accelerator = std::nullopt) {
  return host::make_menu_item(std::string(id), caption, true, accelerator);
}

Entry standard(host::StandardItem kind, const std::string& caption) {
  return host::make_standard_item(kind, caption);
}

// A separator cannot fail, so it is wrapped as a value directly.
Entry separator() { return host::MenuEntry{host::Separator{}}; }

// Appends the submenu, or gives the first error among its entries and its own.
std::expected<void, std::string> add_submenu(host::Menu& menu, std::string_view caption,
                                             std::initializer_list<Entry> entries) {
  std::vector<host::MenuEntry> made;
  for (const Entry& entry : entries) {
    // Stops at the first failed entry and appends no submenu, so the menu keeps only the submenus
    // that succeeded before.
    if (!entry) return std::unexpected(entry.error());
    made.push_back(*entry);
  }
  auto submenu = host::make_submenu(std::string(caption), std::move(made));
  // A failure of the submenu itself also leaves the menu unchanged.
  if (!submenu) return std::unexpected(submenu.error());
  menu.submenus.push_back(std::move(*submenu));
  return {};
}

}  // namespace

// Both the product submenu and the Help submenu use the id "about", so either item sends the same
// id.
std::expected<host::Menu, std::string> build_app_menu(const MenuLabels& l) {
  using host::StandardItem;
  host::Menu menu;
  // Services, Hide, Hide Others and Show All are macOS's own items and have no counterpart here;
  // their captions are still read with the others.
  const std::expected<void, std::string> steps[] = {
      add_submenu(
          menu, kProductName,
          {custom("about", l.app_about), separator(), custom("quit", l.app_quit, "CmdOrCtrl+Q")}),
      add_submenu(menu, l.file_title,
                  {custom("new_note", l.file_new_note, "CmdOrCtrl+N"),
                   custom("new_todo", l.file_new_todo, "CmdOrCtrl+Shift+N"), separator(),
                   standard(StandardItem::CloseWindow, l.file_close_window)}),
      add_submenu(
          menu, l.edit_title,
          {standard(StandardItem::Undo, l.edit_undo), standard(StandardItem::Redo, l.edit_redo),
           separator(), standard(StandardItem::Cut, l.edit_cut),
           standard(StandardItem::Copy, l.edit_copy), standard(StandardItem::Paste, l.edit_paste),
           standard(StandardItem::SelectAll, l.edit_select_all), separator(),
           custom("search_notes", l.edit_search_notes, "CmdOrCtrl+Shift+F")}),
      add_submenu(menu, l.view_title,
                  {custom("toggle_focus", l.view_focus, "CmdOrCtrl+."),
                   custom("goto_note", l.view_note, "CmdOrCtrl+Shift+1"),
                   custom("goto_mail", l.view_mail, "CmdOrCtrl+Shift+2"),
                   custom("goto_task", l.view_task, "CmdOrCtrl+Shift+3"),
                   custom("goto_attach", l.view_attach, "CmdOrCtrl+Shift+4"),
                   custom("goto_calendar", l.view_calendar, "CmdOrCtrl+Shift+5"), separator(),
                   custom("open_settings", l.view_settings, "CmdOrCtrl+,")}),
      add_submenu(menu, l.window_title,
                  {standard(StandardItem::Minimize, l.window_minimize),
                   standard(StandardItem::Maximize, l.window_maximize)}),
      add_submenu(menu, l.help_title, {custom("about", l.help_about)}),
  };
  // Every submenu was already attempted when the array was built; the first failure in menu order
  // is returned, and the partly built menu is dropped.
  for (const auto& step : steps) {
    if (!step) return std::unexpected(step.error());
  }
  // The right-click menu of a note's text opens the editor's link field for the selection.
  auto make_link = custom("make_link", l.edit_make_link);
  if (!make_link) return std::unexpected(make_link.error());
  // The entry is unwrapped to its CustomItem alternative, the type the rich-text list holds.
  menu.rich_text_items.push_back(std::get<host::CustomItem>(*make_link));
  return menu;
}

std::expected<void, std::string> install_app_menu(host::AppHandle& app, const MenuLabels& labels) {
  auto menu = build_app_menu(labels);
  // A build error returns before set_menu, so the menu already installed is kept.
  if (!menu) return std::unexpected(menu.error());
  return app.set_menu(std::move(*menu));
}

}  // namespace core
