/*
 * One table ties each JSON key to a MenuLabels member and its default caption, and every function
 * here works through it by member pointer. default_menu_labels fills the 30 members from the
 * table. read_menu_labels sends an object to read_object, sends an array to read_array, and
 * rejects any other JSON value. The object form matches keys against the table, reports the first
 * missing field in table order, then reads the two optional keys. The array form needs exactly 30
 * strings in table order and never sets the optional members.
 */
#include "core/menu/labels.hpp"

#include <fmt/format.h>

#include "host/command.hpp"

namespace core {

// Table order is the array form's element order and also the order in which missing fields are
// reported, so reordering entries changes which element fills which caption.
const std::array<MenuLabelField, 30> kMenuLabelFields{{
    {"appAbout", &MenuLabels::app_about, "关于 Quorix"},
    {"appServices", &MenuLabels::app_services, "服务"},
    {"appHide", &MenuLabels::app_hide, "隐藏 Quorix"},
    {"appHideOthers", &MenuLabels::app_hide_others, "隐藏其他"},
    {"appShowAll", &MenuLabels::app_show_all, "全部显示"},
    {"appQuit", &MenuLabels::app_quit, "退出 Quorix"},
    {"fileTitle", &MenuLabels::file_title, "文件"},
    {"fileNewNote", &MenuLabels::file_new_note, "新建笔记"},
    {"fileNewTodo", &MenuLabels::file_new_todo, "新建待办列表"},
    {"fileCloseWindow", &MenuLabels::file_close_window, "关闭窗口"},
    {"editTitle", &MenuLabels::edit_title, "编辑"},
    {"editUndo", &MenuLabels::edit_undo, "撤销"},
    {"editRedo", &MenuLabels::edit_redo, "重做"},
    {"editCut", &MenuLabels::edit_cut, "剪切"},
    {"editCopy", &MenuLabels::edit_copy, "复制"},
    {"editPaste", &MenuLabels::edit_paste, "粘贴"},
    {"editSelectAll", &MenuLabels::edit_select_all, "全选"},
    {"viewTitle", &MenuLabels::view_title, "视图"},
    {"viewFocus", &MenuLabels::view_focus, "焦点模式"},
    {"viewNote", &MenuLabels::view_note, "笔记"},
    {"viewMail", &MenuLabels::view_mail, "邮件"},
    {"viewTask", &MenuLabels::view_task, "任务"},
    {"viewAttach", &MenuLabels::view_attach, "附件中心"},
    {"viewCalendar", &MenuLabels::view_calendar, "日历视图"},
    {"viewSettings", &MenuLabels::view_settings, "设置\u2026"},
    {"windowTitle", &MenuLabels::window_title, "窗口"},
    {"windowMinimize", &MenuLabels::window_minimize, "最小化"},
    {"windowMaximize", &MenuLabels::window_maximize, "最大化"},
    {"helpTitle", &MenuLabels::help_title, "帮助"},
    {"helpAbout", &MenuLabels::help_about, "关于 Quorix"},
}};

MenuLabels default_menu_labels() {
  MenuLabels labels;
  // Only the 30 table members are set; the two optional members keep their in-class defaults.
  for (const MenuLabelField& field : kMenuLabelFields)
    labels.*field.member = std::string(field.default_caption);
  return labels;
}

namespace {

constexpr std::string_view kExpected = "struct MenuLabels";

// The captions beyond the fixed 30, which only the object form carries.
const std::array<MenuLabelField, 2> kOptionalFields{{
    {kSearchNotesKey, &MenuLabels::edit_search_notes, kSearchNotesDefaultCaption},
    {kMakeLinkKey, &MenuLabels::edit_make_link, kMakeLinkDefaultCaption},
}};

std::expected<MenuLabels, std::string> read_object(const host::Json& object) {
  MenuLabels labels;
  std::array<bool, kMenuLabelFields.size()> seen{};
  // Members in the reader's order (key byte order); a member of the wrong type stops the reading
  // there, before any missing field is looked for.
  for (const auto& [key, value] : object.items()) {
    // A key that matches no entry is skipped, so unknown keys never cause an error here.
    for (std::size_t i = 0; i < kMenuLabelFields.size(); ++i) {
      if (kMenuLabelFields[i].key != key) continue;
      if (!value.is_string()) return std::unexpected(host::invalid_type_text(value, "a string"));
      labels.*kMenuLabelFields[i].member = value.get<std::string>();
      seen[i] = true;
    }
  }
  // For an object lacking both appQuit and fileTitle, the error is missing field `appQuit`, since
  // that entry comes first in the table.
  for (std::size_t i = 0; i < kMenuLabelFields.size(); ++i) {
    if (!seen[i])
      return std::unexpected(fmt::format("missing field `{}`", kMenuLabelFields[i].key));
  }
  // Read only once all 30 are present; an absent key leaves the in-class default, while a
  // non-string value fails the whole read.
  for (const MenuLabelField& field : kOptionalFields) {
    const auto found = object.find(std::string(field.key));
    if (found == object.end()) continue;
    if (!found->is_string()) return std::unexpected(host::invalid_type_text(*found, "a string"));
    labels.*field.member = found->get<std::string>();
  }
  return labels;
}

std::expected<MenuLabels, std::string> read_array(const host::Json& array) {
  MenuLabels labels;
  for (std::size_t i = 0; i < kMenuLabelFields.size(); ++i) {
    // Checked before indexing, so a 28-element array fails at i == 28 with "invalid length 28,
    // expected struct MenuLabels with 30 elements".
    if (i == array.size())
      return std::unexpected(fmt::format("invalid length {}, expected {} with {} elements", i,
                                         kExpected, kMenuLabelFields.size()));
    if (!array[i].is_string())
      return std::unexpected(host::invalid_type_text(array[i], "a string"));
    labels.*kMenuLabelFields[i].member = array[i].get<std::string>();
  }
  // Only reached when the first 30 elements are all strings, so a 31-element array with a bad
  // third element gives the type error, not "invalid length 31".
  if (array.size() > kMenuLabelFields.size())
    return std::unexpected(
        fmt::format("invalid length {}, expected fewer elements in array", array.size()));
  return labels;
}

}  // namespace

std::expected<MenuLabels, std::string> read_menu_labels(const host::Json& value) {
  if (value.is_object()) return read_object(value);
  if (value.is_array()) return read_array(value);
  return std::unexpected(host::invalid_type_text(value, kExpected));
}

}  // namespace core
