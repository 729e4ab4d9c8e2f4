// The run-event hook: exits stop the local server and are never held; close requests are held
// only while a recording is live.
#include "core/lifecycle/run_events.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/recording/live.hpp"
#include "core/save_all/save_all.hpp"
#include "core/server/handle.hpp"
#include "tests/unit/support/stand_in_child.hpp"
#include "tests/unit/support/windows_fixture.hpp"

namespace {

using host::CloseDecision;
using host::RunEvent;
using host::RunEventKind;

using quorix_test::kNeverWakes;

class RunEvents : public quorix_test::WindowsFixture {
 protected:
  // A stand-in for the local server, ended with the test whatever the hook did with it.
  const quorix_test::StandInChild& start_server_child() {
    const auto& child = *children_.emplace_back(std::make_unique<quorix_test::StandInChild>());
    app_->state<core::ServerHandle>().keep(core::ServerChild{child.pid(), std::nullopt});
    return child;
  }

  CloseDecision deliver(RunEventKind kind, std::string label = "") {
    return core::handle_run_event_with_fallback(*app_, RunEvent{kind, std::move(label), 0},
                                                kNeverWakes);
  }

  bool server_held() { return app_->state<core::ServerHandle>().child().has_value(); }

 private:
  std::vector<std::unique_ptr<quorix_test::StandInChild>> children_;
};

TEST_F(RunEvents, ExitAndExitRequestedStopTheServerAndAreNeverHeld) {
  for (RunEventKind kind : {RunEventKind::ExitRequested, RunEventKind::Exit}) {
    SCOPED_TRACE(static_cast<int>(kind));
    live_->set_live(true);  // a live recording does not hold an exit
    const auto& server = start_server_child();
    EXPECT_EQ(deliver(kind), CloseDecision::Proceed);
    EXPECT_FALSE(server_held());
    EXPECT_TRUE(server.reaped()) << "the child was not reaped";
    EXPECT_EQ(deliver(kind), CloseDecision::Proceed);  // nothing left to stop
    EXPECT_TRUE(app_->events().empty());
    EXPECT_EQ(live_->pending_flush(), 0u);
  }
}

TEST_F(RunEvents, CloseRequestsAreHeldOnlyWhileARecordingIsLive) {
  EXPECT_EQ(deliver(RunEventKind::WindowCloseRequested, "main"), CloseDecision::Proceed);
  EXPECT_TRUE(app_->events().empty());

  live_->set_live(true);
  EXPECT_EQ(deliver(RunEventKind::WindowCloseRequested, "meeting-1"), CloseDecision::Hold);
  EXPECT_EQ(deliver(RunEventKind::WindowCloseRequested, "main"), CloseDecision::Hold);
  EXPECT_EQ(deliver(RunEventKind::WindowCloseRequested, "meeting-1"), CloseDecision::Hold);
  ASSERT_EQ(app_->events().size(), 1u);
  EXPECT_EQ(app_->events()[0].name, "quorix:recording-flush");
  EXPECT_EQ(live_->held_window(), "meeting-1");
}

// SIGTERM at logout (and SIGINT, SIGHUP) reach the hook as a quit request: the pages store what
// they hold first, then the server stops and the loop ends with 0. A page that goes away in the
// meantime is not waited for.
TEST_F(RunEvents, AQuitRequestLetsThePagesStoreBeforeTheServerStops) {
  for (const bool page_answers : {true, false}) {
    SCOPED_TRACE(page_answers ? "the page answers" : "its window goes away");
    SetUp();
    app_->page_listens("main", "quorix:save-all");
    const auto& server = start_server_child();
    EXPECT_EQ(deliver(RunEventKind::QuitRequested), CloseDecision::Hold);
    ASSERT_EQ(app_->events().size(), 1u);
    EXPECT_EQ(app_->events()[0].name, "quorix:save-all");
    EXPECT_TRUE(server_held()) << "the server must still take the pages' saves";
    EXPECT_TRUE(app_->exit_codes().empty());

    if (page_answers) {
      app_->state<core::SaveAllRounds>().answered(
          "main", app_->events()[0].payload.at("round").get<std::uint64_t>());
    } else {
      EXPECT_EQ(deliver(RunEventKind::WindowDestroyed, "main"), CloseDecision::Proceed);
    }
    EXPECT_FALSE(server_held());
    EXPECT_TRUE(server.reaped()) << "the child was not reaped";
    EXPECT_EQ(app_->exit_codes(), std::vector<int>{0});
  }
}

TEST_F(RunEvents, OtherEventsPassWithoutEffect) {
  live_->set_live(true);
  start_server_child();
  for (RunEventKind kind : {RunEventKind::Ready, RunEventKind::WindowDestroyed}) {
    EXPECT_EQ(deliver(kind, "main"), CloseDecision::Proceed);
  }
  EXPECT_TRUE(server_held());
  EXPECT_TRUE(app_->events().empty());
  EXPECT_EQ(live_->pending_flush(), 0u);
  core::handle_run_event(*app_, RunEvent{RunEventKind::Exit, "", 0});  // the product's hook
  EXPECT_FALSE(server_held());
}

}  // namespace
