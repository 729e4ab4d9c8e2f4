// The application menu of the shipped executable: the menubar in Chinese at start and in the
// page's language after set_menu_language, its keys and items reaching the page as `quorix:menu`,
// quit stopping the local server, captions that change while a menu is open, and Close Window held
// during a live recording.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/e2e/support/display.hpp"
#include "tests/e2e/support/shipped_app.hpp"
#include "tests/integration/server/support.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using host::Json;
namespace fs = std::filesystem;

// The process's shown windows: its main window, and one more while a menu is open (a menu is a
// window of its own).
std::size_t shown_windows(const e2e::ShippedApp& app) {
  const std::string ids = e2e::run_output("xdotool search --onlyvisible --pid " +
                                          std::to_string(app.pid()) + " 2>/dev/null");
  return static_cast<std::size_t>(std::count(ids.begin(), ids.end(), '\n'));
}

// Waits up to 10 s for the shown windows to satisfy `done`.
void wait_for_windows(const e2e::ShippedApp& app, const std::function<bool(std::size_t)>& done) {
  for (int i = 0; i < 100 && !done(shown_windows(app)); ++i) std::this_thread::sleep_for(100ms);
}

// Keys go to the focused window, else to the one under the pointer: no window manager gives
// focus under Xvfb, so the test gives it. A loaded machine may take a while to open a menu, and
// keys typed meanwhile would not reach it: F10 waits for its menu, and a sequence that closes
// the menus (Escape, or Return on an item) waits until they are gone.
void type_keys(const e2e::ShippedApp& app, const std::string& window, const std::string& keys) {
  e2e::run_output("xdotool mousemove --window " + window + " 400 300 windowfocus " + window +
                  " 2>/dev/null");
  std::string key;
  for (std::size_t start = 0; start < keys.size();) {
    std::size_t end = keys.find(' ', start);
    if (end == std::string::npos) end = keys.size();
    key = keys.substr(start, end - start);
    e2e::run_output("xdotool key " + key);
    if (key == "F10") {
      wait_for_windows(app, [](std::size_t shown) { return shown > 1; });
    } else {
      std::this_thread::sleep_for(150ms);  // a key within a menu takes effect before the next
    }
    start = end + 1;
  }
  if (key == "Escape" || key == "Return") {
    wait_for_windows(app, [](std::size_t shown) { return shown <= 1; });
  }
}

// Saves a picture of the window for a person to look at.
void screenshot(const std::string& name) {
  const fs::path dir = fs::path(QUORIX_BINARY_DIR) / "test-artifacts";
  fs::create_directories(dir);
  const fs::path file = dir / (name + ".png");
  // The root window: an open menu is a window of its own.
  e2e::run_output("import -window root -crop 1280x800+0+0 " + file.string() + " 2>/dev/null");
  std::cout << "screenshot: " << file.string() << "\n";
}

// Also waits until the page has sent its own captions (it does as it lays itself out) and the
// shell has taken them: a call made after theirs is answered after them.
constexpr const char* kCollectMenuEvents = R"JS((async () => {
  window.__menuSeen = [];
  window.addEventListener('quorix:menu', (e) => window.__menuSeen.push(e.detail));
  for (let i = 0; i < 600 && !document.querySelector('[data-action=new-note]'); i++)
    await new Promise((r) => setTimeout(r, 50));
  await window.__QUORIX_IPC__.invoke('recording_is_live', {});
  return true;
})())JS";

// The ids the page has seen, once there are `count` of them (or after 10 s).
Json menu_events_seen(const e2e::ShippedApp& app, std::size_t count) {
  return app.evaluate(R"JS((async () => {
    for (let i = 0; i < 200 && window.__menuSeen.length < )JS" +
                      std::to_string(count) +
                      R"JS(; i++) await new Promise((r) => setTimeout(r, 50));
    const seen = window.__menuSeen;
    window.__menuSeen = [];
    return seen;
  })())JS");
}

Json english_labels() {
  return {{"appAbout", "About Quorix"},
          {"appServices", "Services"},
          {"appHide", "Hide Quorix"},
          {"appHideOthers", "Hide Others"},
          {"appShowAll", "Show All"},
          {"appQuit", "Quit Quorix"},
          {"fileTitle", "File"},
          {"fileNewNote", "New Note"},
          {"fileNewTodo", "New To-Do List"},
          {"fileCloseWindow", "Close Window"},
          {"editTitle", "Edit"},
          {"editUndo", "Undo"},
          {"editRedo", "Redo"},
          {"editCut", "Cut"},
          {"editCopy", "Copy"},
          {"editPaste", "Paste"},
          {"editSelectAll", "Select All"},
          {"viewTitle", "View"},
          {"viewFocus", "Focus Mode"},
          {"viewNote", "Notes"},
          {"viewMail", "Mail"},
          {"viewTask", "Tasks"},
          {"viewAttach", "Attachments"},
          {"viewCalendar", "Calendar"},
          {"viewSettings", "Settings\u2026"},
          {"windowTitle", "Window"},
          {"windowMinimize", "Minimize"},
          {"windowMaximize", "Zoom"},
          {"helpTitle", "Help"},
          {"helpAbout", "Quorix Help"}};
}

std::string invoke_script(const std::string& command, const Json& args) {
  return "window.__QUORIX_IPC__.invoke('" + command + "', " + args.dump() +
         ").then((v) => ({ ok: v }), (e) => ({ err: String(e) }))";
}

// One application per case, on a display of the test's own (typed keys go to the window under
// the pointer), once its window is shown and its page laid out.
class ShippedMenu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { e2e::ensure_private_display(); }
  void SetUp() override {
    window = app.wait_for_window("Quorix");
    ASSERT_FALSE(window.empty()) << app.output();
    ASSERT_EQ(app.evaluate(kCollectMenuEvents), Json(true)) << app.output();
  }

  quorix_test::TempDir home;
  e2e::ShippedApp app{home.path(), e2e::free_port()};
  std::string window;
};

TEST_F(ShippedMenu, CaptionsKeysLanguageAndQuit) {
  const pid_t server = app.wait_for_server();
  ASSERT_GT(server, 0) << app.output();

  // The default captions; the View menu opened from the keyboard (F10, then right to View).
  type_keys(app, window, "F10 Right Right Right");
  screenshot("menu-default-view");
  type_keys(app, window, "Escape Escape");

  const Json keyed = Json::array({"new_note", "goto_note", "open_settings"});
  type_keys(app, window, "ctrl+n ctrl+shift+1 ctrl+comma");
  EXPECT_EQ(menu_events_seen(app, 3), keyed);

  // An item chosen in the menu: File, second item (New To-Do List).
  type_keys(app, window, "F10 Right Down Return");
  EXPECT_EQ(menu_events_seen(app, 1), Json::array({"new_todo"}));

  Json missing = english_labels();
  missing.erase("viewMail");
  EXPECT_EQ(app.evaluate(invoke_script("set_menu_language", {{"labels", missing}})),
            Json({{"err",
                   "invalid args `labels` for command `set_menu_language`: missing field "
                   "`viewMail`"}}));
  EXPECT_EQ(app.evaluate(invoke_script("set_menu_language", {{"labels", english_labels()}})),
            Json({{"ok", nullptr}}));

  type_keys(app, window, "F10 Right Right Right");
  screenshot("menu-english-view");
  type_keys(app, window, "Escape Escape");

  type_keys(app, window, "ctrl+n ctrl+shift+1 ctrl+comma ctrl+period ctrl+shift+5");
  EXPECT_EQ(menu_events_seen(app, 5), Json::array({"new_note", "goto_note", "open_settings",
                                                   "toggle_focus", "goto_calendar"}));

  type_keys(app, window, "ctrl+q");
  EXPECT_EQ(app.wait_exit(20s), 0) << app.output();
  EXPECT_TRUE(quorix_test::wait_until_gone(server, 10s)) << "the local server outlived quit";
}

// A page sends its captions whenever it starts, perhaps while a menu is open. The same captions
// leave the menu open; new ones close it first, and the window still takes keys afterwards.
TEST_F(ShippedMenu, CaptionsSentWhileAMenuIsOpen) {
  const Json sent = Json({{"ok", nullptr}});
  ASSERT_EQ(app.evaluate(invoke_script("set_menu_language", {{"labels", english_labels()}})), sent);

  type_keys(app, window, "F10");
  ASSERT_EQ(shown_windows(app), 2u) << "F10 opened no menu";
  EXPECT_EQ(app.evaluate(invoke_script("set_menu_language", {{"labels", english_labels()}})), sent);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(shown_windows(app), 2u) << "the same captions closed the open menu";

  Json renamed = english_labels();
  renamed["fileTitle"] = "Document";
  EXPECT_EQ(app.evaluate(invoke_script("set_menu_language", {{"labels", renamed}})), sent);
  wait_for_windows(app, [](std::size_t shown) { return shown <= 1; });
  EXPECT_EQ(shown_windows(app), 1u) << "the menu stayed open over a menubar that changed";

  type_keys(app, window, "ctrl+n");
  EXPECT_EQ(menu_events_seen(app, 1), Json::array({"new_note"}));
  type_keys(app, window, "F10 Right Down Return");
  EXPECT_EQ(menu_events_seen(app, 1), Json::array({"new_todo"}));
  type_keys(app, window, "ctrl+q");
  EXPECT_EQ(app.wait_exit(20s), 0) << app.output();
}

TEST_F(ShippedMenu, CloseWindowDuringALiveRecordingIsHeld) {
  ASSERT_EQ(app.evaluate(R"JS((async () => {
    window.__flushes = 0;
    window.__QUORIX_IPC__.listen('quorix:recording-flush', () => window.__flushes++);
    return await window.__QUORIX_IPC__.invoke('recording_set_live', { live: true });
  })())JS"),
            Json(nullptr))
      << app.output();

  // File, third item (Close Window), then its key: both are close requests, both held. The page
  // hears of the first at once; a loaded machine may take a while to deliver it.
  type_keys(app, window, "F10 Right Down Down Return");
  std::this_thread::sleep_for(1s);
  type_keys(app, window, "ctrl+w");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(app.evaluate(R"JS((async () => {
    for (let i = 0; i < 400 && window.__flushes < 1; i++) await new Promise((r) => setTimeout(r, 50));
    return window.__flushes;
  })())JS"),
            Json(1));
  EXPECT_TRUE(app.has_window("Quorix")) << "the close was not held";

  // The page has saved: the held close goes ahead, and with the last window the application ends.
  // The window and its page may go before the inspector's answer comes back, so the answer is
  // only shown when the application does not end.
  const Json done =
      app.evaluate("window.__QUORIX_IPC__.invoke('recording_flush_done', {}).then(() => true)");
  EXPECT_EQ(app.wait_exit(20s), 0) << "recording_flush_done: " << done.dump() << "\n"
                                   << app.output();
}

}  // namespace
