// The run-event hook: exits stop the local server and are never held; close requests are held
// only while a recording is live.
#include "core/lifecycle/run_events.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/recording/live.hpp"
#include "core/server/handle.hpp"
#include "tests/unit/recording/windows_fixture.hpp"
#include "tests/unit/support/stand_in_child.hpp"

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
    auto& server = app_->state<core::ServerHandle>();
    std::lock_guard lock(server.mutex);
    // Set under the handle's mutex, the same lock that server_held takes to read it.
    server.child = core::ServerChild{child.pid(), std::nullopt};
    return child;
  }

  // Passes kNeverWakes as the fallback argument, so a held close is not ended by its fallback
  // during the test.
  CloseDecision deliver(RunEventKind kind, std::string label = "") {
    return core::handle_run_event_with_fallback(*app_, RunEvent{kind, std::move(label), 0},
                                                kNeverWakes);
  }

  // True while the server handle still records a child.
  bool server_held() {
    auto& server = app_->state<core::ServerHandle>();
    std::lock_guard lock(server.mutex);
    return server.child.has_value();
  }

 private:
  std::vector<std::unique_ptr<quorix_test::StandInChild>> children_;
};

TEST_F(RunEvents, ExitAndExitRequestedStopTheServerAndAreNeverHeld) {
  // Both exit kinds run with a recording live. The first delivery stops and reaps the server, and
  // a second finds no child and still proceeds. Neither emits a flush event or leaves a flush id
  // pending.
  for (RunEventKind kind : {RunEventKind::ExitRequested, RunEventKind::Exit}) {
    SCOPED_TRACE(static_cast<int>(kind));
    core::RecordingLive.store(true);  // a live recording does not hold an exit
    const auto& server = start_server_child();
    EXPECT_EQ(deliver(kind), CloseDecision::Proceed);
    EXPECT_FALSE(server_held());
    EXPECT_TRUE(server.reaped()) << "the child was not reaped";
    EXPECT_EQ(deliver(kind), CloseDecision::Proceed);  // nothing left to stop
    EXPECT_TRUE(app_->events().empty());
    EXPECT_EQ(core::FlushPending.load(), 0u);
  }
}

TEST_F(RunEvents, CloseRequestsAreHeldOnlyWhileARecordingIsLive) {
  // Not live: the close proceeds with no event.
  EXPECT_EQ(deliver(RunEventKind::WindowCloseRequested, "main"), CloseDecision::Proceed);
  EXPECT_TRUE(app_->events().empty());

  core::RecordingLive.store(true);
  // Once live, every close is held but only one flush event goes out. The label stays "meeting-1",
  // the first held window, even after "main" and "meeting-1" close again.
  EXPECT_EQ(deliver(RunEventKind::WindowCloseRequested, "meeting-1"), CloseDecision::Hold);
  EXPECT_EQ(deliver(RunEventKind::WindowCloseRequested, "main"), CloseDecision::Hold);
  EXPECT_EQ(deliver(RunEventKind::WindowCloseRequested, "meeting-1"), CloseDecision::Hold);
  ASSERT_EQ(app_->events().size(), 1u);
  EXPECT_EQ(app_->events()[0].name, "quorix:recording-flush");
  // The label is read under its own mutex.
  std::lock_guard lock(core::PendingCloseLabel.mutex);
  EXPECT_EQ(core::PendingCloseLabel.label, "meeting-1");
}

// Ready and WindowDestroyed neither stop the server nor start a flush, even while recording. The
// plain handle_run_event then still stops the server on Exit.
TEST_F(RunEvents, OtherEventsPassWithoutEffect) {
  core::RecordingLive.store(true);
  start_server_child();
  for (RunEventKind kind : {RunEventKind::Ready, RunEventKind::WindowDestroyed}) {
    EXPECT_EQ(deliver(kind, "main"), CloseDecision::Proceed);
  }
  EXPECT_TRUE(server_held());
  EXPECT_TRUE(app_->events().empty());
  EXPECT_EQ(core::FlushPending.load(), 0u);
  core::handle_run_event(*app_, RunEvent{RunEventKind::Exit, "", 0});  // the product's hook
  EXPECT_FALSE(server_held());
}

}  // namespace
