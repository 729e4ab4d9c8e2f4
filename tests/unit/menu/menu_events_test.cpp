// The menu-event hook: forwarded ids reach only window "main" as `quorix:menu`, quit lets the
// pages store, then stops the local server and exits with 0, every other id does nothing.
#include "core/menu/menu_events.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "core/save_all/save_all.hpp"
#include "core/server/handle.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/stand_in_child.hpp"

namespace {

// The fifteen ids that are forwarded to the page; "quit" is handled separately, and every id not
// in this list is ignored.
constexpr const char* kForwardedIds[] = {
    "about",      "new_note",  "new_todo",    "toggle_focus",  "goto_note",
    "goto_mail",  "goto_task", "goto_attach", "goto_calendar", "open_settings",
    "export_pdf", "open_ai",   "open_ocr",    "open_scan",     "search_notes"};

TEST(MenuEvents, EachForwardedIdHasItsScript) {
  for (const char* id : kForwardedIds) {
    SCOPED_TRACE(id);
    // The id is placed verbatim inside single quotes as the event's detail.
    const std::string expected =
        std::string("window.dispatchEvent(new CustomEvent('quorix:menu', { detail: '") + id +
        "' }))";
    EXPECT_EQ(core::menu_event_script(id), expected);
  }
  // Both lengths fit a fixed part of 68 characters plus the id: 68 + 5 for "about" and 68 + 13 for
  // "open_settings".
  EXPECT_EQ(core::menu_event_script("about")->size(), 73u);
  EXPECT_EQ(core::menu_event_script("open_settings")->size(), 81u);
}

TEST(MenuEvents, ForwardedIdsReachOnlyTheMainWindow) {
  quorix_test::FakeApp app;
  app.open_window("popout-1");
  app.open_window("meeting-1");
  // The two extra windows are open before the events are sent, so the test can check that they
  // receive nothing.
  for (const char* id : kForwardedIds) core::handle_menu_event(app, id);

  std::vector<std::string> expected;
  for (const char* id : kForwardedIds) expected.emplace_back(*core::menu_event_script(id));
  // The main window holds one script per id, in the order the events were handled.
  EXPECT_EQ(app.main_window()->scripts(), expected);
  for (const char* other : {"popout-1", "meeting-1"}) {
    // find_window returns the host's window type, so a cast is needed to reach the fake's record
    // of scripts.
    auto* window = dynamic_cast<quorix_test::FakeWindow*>(app.find_window(other).get());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->scripts().empty()) << other;
  }
  // Forwarding never makes the app exit.
  EXPECT_TRUE(app.exit_codes().empty());
}

TEST(MenuEvents, OtherIdsDoNothing) {
  quorix_test::FakeApp app;
  // Ids are matched exactly: a different letter case, a leading or trailing space, or a trailing
  // newline all fail to match.
  for (const char* id : {"QUIT", "Quit", "quit ", " quit", "", "New_Note", "new_note ", "copy",
                         "hide", "minimize", "services", "close_window", "about\n"}) {
    core::handle_menu_event(app, id);
  }
  EXPECT_TRUE(app.main_window()->scripts().empty());
  EXPECT_TRUE(app.exit_codes().empty());
}

TEST(MenuEvents, ForwardedIdWithoutMainWindowDoesNothing) {
  // The third constructor argument, false, gives an app without a main window, which this test
  // relies on.
  quorix_test::FakeApp app({}, {}, false);
  app.open_window("popout-1");
  core::handle_menu_event(app, "new_note");
  auto* popout = dynamic_cast<quorix_test::FakeWindow*>(app.find_window("popout-1").get());
  EXPECT_TRUE(popout->scripts().empty());
  // No window was asked to do anything, so the event is dropped rather than sent elsewhere.
  EXPECT_TRUE(app.window_calls().empty());
}

// Puts a stand-in for the local server into `ServerHandle`.
void hold_server_child(quorix_test::FakeApp& app, const quorix_test::StandInChild& child) {
  app.state<core::ServerHandle>().keep(core::ServerChild{child.pid(), std::nullopt});
}

bool server_held(quorix_test::FakeApp& app) {
  // True for as long as the handle still holds a child, meaning the server has not been stopped.
  return app.state<core::ServerHandle>().child().has_value();
}

TEST(MenuEvents, QuitStopsTheServerAndExitsWithZero) {
  // Quit must exit with 0 whether or not a server was ever started.
  for (bool server_running : {true, false}) {
    SCOPED_TRACE(server_running ? "server running" : "server never started");
    quorix_test::FakeApp app;
    std::optional<quorix_test::StandInChild> stand_in;
    if (server_running) hold_server_child(app, stand_in.emplace());
    core::handle_menu_event(app, "quit");
    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    EXPECT_FALSE(server_held(app));
    if (stand_in) {
      EXPECT_TRUE(stand_in->reaped()) << "the server was not reaped";
    }
    EXPECT_TRUE(app.main_window()->scripts().empty());
  }
}

// What the windows hold reaches the server before it stops: quit waits for the pages' answer.
TEST(MenuEvents, QuitWaitsForThePagesToStore) {
  quorix_test::FakeApp app;
  app.open_window("popout-1");
  app.page_listens("main", "quorix:save-all");
  app.page_listens("popout-1", "quorix:save-all");
  const quorix_test::StandInChild stand_in;
  hold_server_child(app, stand_in);
  core::handle_menu_event(app, "quit");
  // Quit first emits one save request that carries a round number, and the windows answer with
  // that round.
  ASSERT_EQ(app.events().size(), 1u);
  const auto round = app.events()[0].payload.at("round").get<std::uint64_t>();
  // An answer from the main window alone is not enough: the server is still held and the app has
  // not exited.
  app.state<core::SaveAllRounds>().answered("main", round);
  EXPECT_TRUE(server_held(app));
  EXPECT_TRUE(app.exit_codes().empty());
  // Once the last listening window answers, the server is stopped and reaped and the app exits
  // with 0.
  app.state<core::SaveAllRounds>().answered("popout-1", round);
  EXPECT_FALSE(server_held(app));
  EXPECT_TRUE(stand_in.reaped()) << "the server was not reaped";
  EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
}

}  // namespace
