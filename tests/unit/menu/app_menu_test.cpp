// The application menu built from captions: its fixed structure, ids and accelerators, the
// default captions, and what set_menu_language installs or refuses.
#include "core/menu/app_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/commands/commands.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace {

using host::Json;

// The modifiers are written in a fixed order, then the key as given, so {ctrl, shift, '1'} reads
// "Ctrl+Shift+1".
std::string render(const host::Accelerator& a) {
  std::string text;
  if (a.ctrl) text += "Ctrl+";
  if (a.shift) text += "Shift+";
  if (a.alt) text += "Alt+";
  if (a.super) text += "Super+";
  return text + a.key;
}

// The final return covers a value outside the listed enumerators.
const char* render(host::StandardItem kind) {
  switch (kind) {
    case host::StandardItem::Undo:
      return "Undo";
    case host::StandardItem::Redo:
      return "Redo";
    case host::StandardItem::Cut:
      return "Cut";
    case host::StandardItem::Copy:
      return "Copy";
    case host::StandardItem::Paste:
      return "Paste";
    case host::StandardItem::SelectAll:
      return "SelectAll";
    case host::StandardItem::CloseWindow:
      return "CloseWindow";
    case host::StandardItem::Minimize:
      return "Minimize";
    case host::StandardItem::Maximize:
      return "Maximize";
  }
  return "?";
}

// An item reads as id, the quoted caption, then the accelerator if there is one, and " disabled"
// only when the item is not enabled.
std::string render(const host::CustomItem& item) {
  std::string line = item.id + " \"" + item.caption + "\"";
  if (item.accelerator) line += " " + render(*item.accelerator);
  if (!item.enabled) line += " disabled";
  return line;
}

// One line per submenu: "Caption: id "caption" accel | Standard "caption" | - | ...", then the
// right-click menu's items in rich text: "(rich text): id "caption" | ...".
std::vector<std::string> render(const host::Menu& menu) {
  std::vector<std::string> lines;
  for (const host::Submenu& submenu : menu.submenus) {
    std::string line = submenu.caption + ":";
    // The first entry follows the colon after one space, and every later entry after " | ".
    const char* gap = " ";
    for (const host::MenuEntry& entry : submenu.entries) {
      line += gap;
      gap = " | ";
      // Custom items and platform items are written out, and any other entry is written as "-".
      if (const auto* item = std::get_if<host::CustomItem>(&entry)) {
        line += render(*item);
      } else if (const auto* item = std::get_if<host::PlatformItem>(&entry)) {
        line += std::string(render(item->kind)) + " \"" + item->caption + "\"";
      } else {
        line += "-";
      }
    }
    lines.push_back(line);
  }
  std::string line = "(rich text):";
  const char* gap = " ";
  for (const host::CustomItem& item : menu.rich_text_items) {
    line += gap + render(item);
    gap = " | ";
  }
  lines.push_back(line);
  return lines;
}

// There are 30 captions in the order set_menu_language takes them, so index 19 is "Notes" and any
// index from 30 up is past the end.
Json english() {
  return Json::array({"About Quorix",   "Services",     "Hide Quorix", "Hide Others",
                      "Show All",       "Quit Quorix",  "File",        "New Note",
                      "New To-Do List", "Close Window", "Edit",        "Undo",
                      "Redo",           "Cut",          "Copy",        "Paste",
                      "Select All",     "View",         "Focus Mode",  "Notes",
                      "Mail",           "Tasks",        "Attachments", "Calendar",
                      "Settings\u2026", "Window",       "Minimize",    "Zoom",
                      "Help",           "Quorix Help"});
}

// Services, Hide Quorix, Hide Others and Show All appear in no rendered line. search_notes and
// make_link keep their Chinese default captions because the list has no entry for them. The Help
// item reuses the id about.
TEST(AppMenu, EnglishCaptionsOnTheFixedStructure) {
  quorix_test::FakeApp app;
  const host::Answer answer = quorix_test::call(app, app::run_set_menu_language,
                                                "set_menu_language", {{"labels", english()}});
  ASSERT_TRUE(std::holds_alternative<Json>(answer)) << quorix_test::rejection_of(answer);
  ASSERT_EQ(app.menus().size(), 1u);
  EXPECT_EQ(
      render(app.menus()[0]),
      (std::vector<std::string>{
          R"(Quorix: about "About Quorix" | - | quit "Quit Quorix" Ctrl+q)",
          R"(File: new_note "New Note" Ctrl+n | new_todo "New To-Do List" Ctrl+Shift+n | - | CloseWindow "Close Window")",
          R"(Edit: Undo "Undo" | Redo "Redo" | - | Cut "Cut" | Copy "Copy" | Paste "Paste" | SelectAll "Select All" | - | search_notes "搜索笔记" Ctrl+Shift+f)",
          R"(View: toggle_focus "Focus Mode" Ctrl+. | goto_note "Notes" Ctrl+Shift+1 | goto_mail "Mail" Ctrl+Shift+2 | goto_task "Tasks" Ctrl+Shift+3 | goto_attach "Attachments" Ctrl+Shift+4 | goto_calendar "Calendar" Ctrl+Shift+5 | - | open_settings "Settings…" Ctrl+,)",
          R"(Window: Minimize "Minimize" | Maximize "Zoom")",
          R"(Help: about "Quorix Help")",
          R"((rich text): make_link "添加链接…")",
      }));
}

// size() counts bytes: each ideograph and U+2026 take three bytes in UTF-8, which makes 9.
TEST(AppMenu, DefaultCaptionsAreChinese) {
  const core::MenuLabels labels = core::default_menu_labels();
  EXPECT_EQ(labels.view_settings, "设置…");
  EXPECT_EQ(labels.view_settings.size(), 9u) << "two ideographs and U+2026";
  auto menu = core::build_app_menu(labels);
  ASSERT_TRUE(menu) << menu.error();
  std::vector<std::string> captions;
  for (const auto& submenu : menu->submenus) captions.push_back(submenu.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Quorix", "文件", "编辑", "视图", "窗口", "帮助"}));
  EXPECT_EQ(render(*menu)[0], R"(Quorix: about "关于 Quorix" | - | quit "退出 Quorix" Ctrl+q)");
  EXPECT_EQ(render(*menu)[5], R"(帮助: about "关于 Quorix")");
  EXPECT_EQ(render(*menu)[6], R"((rich text): make_link "添加链接…")");
}

// set_menu_language installs again each time, even when the labels are unchanged.
TEST(AppMenu, SameLabelsTwiceInstallTheSameMenuTwice) {
  quorix_test::FakeApp app;
  for (int i = 0; i < 2; ++i)
    quorix_test::call(app, app::run_set_menu_language, "set_menu_language",
                      {{"labels", english()}});
  ASSERT_EQ(app.menus().size(), 2u);
  EXPECT_EQ(render(app.menus()[0]), render(app.menus()[1]));
}

// A NUL in a caption is refused with an error that quotes the caption, and a refused installation
// answers with the refusal's own text. In both cases no menu is installed.
TEST(AppMenu, FrameworkErrorsAreTheAnswer) {
  struct Case {
    const char* what;
    std::string refusal;  // the installation's error; empty: it accepts
    std::size_t nul_at;   // a caption with a NUL character at this index; 30: none
    std::string error;
  };
  const Case cases[] = {
      {"a caption the toolkit cannot show", "", 19,
       "the menu caption `Notes x` holds a NUL character"},
      {"the installation is refused", "no menubar here", 30, "no menubar here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quorix_test::FakeApp app;
    // refuse_menus makes the fake app's installation fail with the given text.
    if (!c.refusal.empty()) app.refuse_menus(c.refusal);
    Json labels = english();
    // The explicit length of 7 keeps the NUL, which a plain char pointer would cut off.
    if (c.nul_at < labels.size()) labels[c.nul_at] = std::string("Notes\0x", 7);
    const host::Answer answer = quorix_test::call(app, app::run_set_menu_language,
                                                  "set_menu_language", {{"labels", labels}});
    EXPECT_EQ(quorix_test::rejection_of(answer), c.error);
    EXPECT_TRUE(app.menus().empty());
  }
}

}  // namespace
