#pragma once
// The 30 captions of the application menu, in one language. The page sends them (as an object
// keyed by the field names, or an array in field order) whenever its language changes; start-up
// uses the Chinese defaults.
#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "host/json.hpp"

namespace core {

// The keys and default captions outside the fixed structure: search across notes, and making a
// link of the selected text (the right-click menu of a note's text).
inline constexpr std::string_view kSearchNotesKey = "editSearchNotes";
inline constexpr std::string_view kSearchNotesDefaultCaption = "搜索笔记";
inline constexpr std::string_view kMakeLinkKey = "editMakeLink";
inline constexpr std::string_view kMakeLinkDefaultCaption = "添加链接…";

struct MenuLabels {
  std::string app_about, app_services, app_hide, app_hide_others, app_show_all, app_quit;
  std::string file_title, file_new_note, file_new_todo, file_close_window;
  std::string edit_title, edit_undo, edit_redo, edit_cut, edit_copy, edit_paste, edit_select_all;
  std::string view_title, view_focus, view_note, view_mail, view_task, view_attach, view_calendar,
      view_settings;
  std::string window_title, window_minimize, window_maximize;
  std::string help_title, help_about;
  // Beyond the fixed 30: read from the object form when the page sends it, else the default.
  std::string edit_search_notes = std::string(kSearchNotesDefaultCaption);
  std::string edit_make_link = std::string(kMakeLinkDefaultCaption);
};

struct MenuLabelField {
  std::string_view key;  // the JSON key
  std::string MenuLabels::*member;
  std::string_view default_caption;
};

// The fields in their order, each with its default caption.
extern const std::array<MenuLabelField, 30> kMenuLabelFields;

MenuLabels default_menu_labels();

// Reads the `labels` argument. The error is the detail of the argument error: "missing field
// `{}`" (the first missing in field order), "invalid length {}, expected struct MenuLabels with
// 30 elements", or the JSON reader's type message. Keys of an object that are not fields are
// ignored, except `editSearchNotes` and `editMakeLink`, which are optional but must be strings
// when present.
std::expected<MenuLabels, std::string> read_menu_labels(const host::Json& value);

}  // namespace core
