// The flush protocol as a state machine: every transition of its table, the race of its two
// finishers, and a fallback left over from an earlier flush.
#include "core/recording/flush.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <thread>

#include "core/recording/live.hpp"
#include "tests/unit/support/windows_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using host::CloseDecision;

using quorix_test::kNeverWakes;

// Four states come from two flags: whether a recording is live and whether a flush id is pending.
// Both states that have a pending flush keep a held window.
enum class State { Idle, Live, Flushing, Draining };

// Gives readable names for the trace and for the state comparison, so a failing row prints
// "Draining" rather than a number. The trailing "?" covers values outside the enum.
const char* name(State s) {
  switch (s) {
    case State::Idle:
      return "Idle";
    case State::Live:
      return "Live";
    case State::Flushing:
      return "Flushing";
    case State::Draining:
      return "Draining";
  }
  return "?";
}

class FlushProtocol : public quorix_test::WindowsFixture {
 protected:
  // A nonzero pending id selects the flushing side, and the live flag then splits it. For example,
  // a close of "main" while live gives Flushing, and set_live(false) afterwards gives Draining
  // because the pending id stays set.
  State current_state() {
    const bool live = live_->is_live();
    const bool pending = live_->pending_flush() != 0;
    if (pending) return live ? State::Flushing : State::Draining;
    return live ? State::Live : State::Idle;
  }

  // Empty when no window is held, which the table writes as {}.
  std::optional<std::string> pending_label() { return live_->held_window(); }

  // Brings the protocol into a state; the flush (if any) was started by a close of "main".
  // A finished flush comes first, so that its fallback can wake later as a stale one.
  void enter(State state) {
    // Every state, Idle included, first runs one whole flush: a held close of "popout-2" that is
    // then finished. Its id is kept so the FallbackWakes rows can test a fallback of a flush that
    // already ended.
    live_->set_live(true);
    core::hold_close_during_recording(*app_, "popout-2", kNeverWakes);
    stale_flush_ = live_->pending_flush();
    core::recording_flush_done(*app_);
    // Finishing a flush leaves the protocol Idle even when it was live (see the Live/FlushDone
    // row), so live is set again for every target state except Idle.
    if (state != State::Idle) live_->set_live(true);
    if (state == State::Flushing || state == State::Draining) {
      core::hold_close_during_recording(*app_, "main", kNeverWakes);
    }
    // Draining is reached only through Flushing, by ending the recording while the flush is still
    // pending.
    if (state == State::Draining) live_->set_live(false);
    // Drops the close records and the flush event left by the setup, so a row's counts only see
    // the effects of its own event.
    app_->forget_effects();
    ASSERT_EQ(current_state(), state);
  }

  // The fallback of the pending flush wakes; with none pending, the stale one does.
  void fallback_wakes() {
    // In Flushing and Draining this is the real fallback. In Idle and Live nothing is pending, so
    // the stale id from enter is used, and the table expects it to change nothing.
    const std::uint64_t pending = live_->pending_flush();
    core::close_after_flush_timeout(*app_, pending != 0 ? pending : stale_flush_, 0ms);
  }

  // Zero until enter runs. It then holds the id of the flush that enter finished.
  std::uint64_t stale_flush_ = 0;
};

// The trace prints the event as its position in this list (SetLiveTrue is 0, FallbackWakes is 5),
// so reordering it changes the trace text.
enum class Event { SetLiveTrue, SetLiveFalse, CloseMain, CloseOther, FlushDone, FallbackWakes };

// One row: start state, event, expected state, the decision (set only for close events), the
// number of flush events emitted, the window calls made, and the label held afterwards.
struct Transition {
  State from;
  Event event;
  State to;
  std::optional<CloseDecision> decision;  // for close requests
  int events_emitted;
  std::vector<std::string> window_calls;
  std::optional<std::string> label_after;
};

TEST_F(FlushProtocol, StateTable) {
  using enum State;
  using enum Event;
  const auto hold = CloseDecision::Hold, proceed = CloseDecision::Proceed;
  // Only the first close while live emits a flush event and chooses the held label. Later closes
  // hold without a new event and keep "main". In Draining, closes proceed. A flush done closes the
  // held window, while a fallback destroys it.
  const Transition table[] = {
      {Idle, SetLiveTrue, Live, {}, 0, {}, {}},
      {Live, SetLiveFalse, Idle, {}, 0, {}, {}},
      {Idle, CloseMain, Idle, proceed, 0, {}, {}},
      {Live, CloseMain, Flushing, hold, 1, {}, "main"},
      {Live, CloseOther, Flushing, hold, 1, {}, "meeting-1"},
      {Flushing, CloseOther, Flushing, hold, 0, {}, "main"},
      {Flushing, CloseMain, Flushing, hold, 0, {}, "main"},
      {Flushing, FlushDone, Idle, {}, 0, {"close:main"}, {}},
      {Flushing, FallbackWakes, Idle, {}, 0, {"destroy:main"}, {}},
      {Flushing, SetLiveFalse, Draining, {}, 0, {}, "main"},
      {Draining, CloseOther, Draining, proceed, 0, {}, "main"},
      {Draining, CloseMain, Draining, proceed, 0, {}, "main"},
      {Draining, FlushDone, Idle, {}, 0, {"close:main"}, {}},
      {Draining, FallbackWakes, Idle, {}, 0, {"destroy:main"}, {}},
      {Draining, SetLiveTrue, Flushing, {}, 0, {}, "main"},
      {Idle, FlushDone, Idle, {}, 0, {}, {}},
      {Live, FlushDone, Idle, {}, 0, {}, {}},
      {Idle, FallbackWakes, Idle, {}, 0, {}, {}},
      {Live, FallbackWakes, Live, {}, 0, {}, {}},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(std::string("from ") + name(t.from) + ", event " +
                 std::to_string(static_cast<int>(t.event)));
    // Re-runs the fixture's SetUp so that each row starts from that starting state rather than
    // from whatever the previous row left.
    SetUp();
    enter(t.from);
    std::optional<CloseDecision> decision;
    switch (t.event) {
      case SetLiveTrue:
        live_->set_live(true);
        break;
      case SetLiveFalse:
        live_->set_live(false);
        break;
      case CloseMain:
        decision = core::hold_close_during_recording(*app_, "main", kNeverWakes);
        break;
      case CloseOther:
        decision = core::hold_close_during_recording(*app_, "meeting-1", kNeverWakes);
        break;
      case FlushDone:
        core::recording_flush_done(*app_);
        break;
      case FallbackWakes:
        fallback_wakes();
        break;
    }
    EXPECT_EQ(name(current_state()), std::string(name(t.to)));
    EXPECT_EQ(decision, t.decision);
    const auto emitted = app_->events();
    EXPECT_EQ(static_cast<int>(emitted.size()), t.events_emitted);
    // Every emitted event must be the flush request, and it carries a null payload.
    for (const auto& [event, payload] : emitted) {
      EXPECT_EQ(event, "quorix:recording-flush");
      EXPECT_TRUE(payload.is_null());
    }
    EXPECT_EQ(app_->window_calls(), t.window_calls);
    EXPECT_EQ(pending_label(), t.label_after);
  }
}

// Destroying "main" removes it from the fake app's windows. The flush end then finds no window and
// records no close, but it still returns to Idle.
TEST_F(FlushProtocol, AHeldWindowThatIsGoneIsIgnoredWhenTheFlushEnds) {
  enter(State::Flushing);
  app_->find_window("main")->destroy();
  app_->forget_effects();
  core::recording_flush_done(*app_);
  EXPECT_EQ(current_state(), State::Idle);
  EXPECT_TRUE(app_->window_calls().empty());
}

// A barrier releases the page's flush done and a zero-delay fallback together, over 300 fresh
// rounds. Whichever wins, exactly one close or destroy must happen and nothing may stay held.
TEST_F(FlushProtocol, ExactlyOneFinisherWinsTheRace) {
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    SetUp();
    enter(State::Flushing);
    // Read before the threads start, because the winner clears the pending id.
    const std::uint64_t flush = live_->pending_flush();
    std::barrier start(2);
    std::thread page([&] {
      start.arrive_and_wait();
      core::recording_flush_done(*app_);
    });
    std::thread fallback([&] {
      start.arrive_and_wait();
      core::close_after_flush_timeout(*app_, flush, 0ms);
    });
    page.join();
    fallback.join();
    const auto calls = app_->window_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0] == "close:main" || calls[0] == "destroy:main") << calls[0];
    EXPECT_EQ(current_state(), State::Idle);
    EXPECT_EQ(pending_label(), std::nullopt);
  }
}

// Ids tell flushes apart. Once the first flush has ended, its late fallback must leave the second
// flush, which holds "meeting-1", alone; only the second id destroys that window.
TEST_F(FlushProtocol, AFallbackOfAnEarlierFlushLeavesALaterOneAlone) {
  enter(State::Flushing);
  const std::uint64_t first = live_->pending_flush();
  core::recording_flush_done(*app_);  // the page finished the first flush in time
  live_->set_live(true);
  core::hold_close_during_recording(*app_, "meeting-1", kNeverWakes);
  const std::uint64_t second = live_->pending_flush();
  ASSERT_NE(second, first);
  app_->forget_effects();

  core::close_after_flush_timeout(*app_, first, 0ms);  // the first flush's fallback wakes
  EXPECT_EQ(current_state(), State::Flushing);
  EXPECT_EQ(pending_label(), "meeting-1");
  EXPECT_TRUE(app_->window_calls().empty());

  core::close_after_flush_timeout(*app_, second, 0ms);
  EXPECT_EQ(app_->window_calls(), (std::vector<std::string>{"destroy:meeting-1"}));
  EXPECT_EQ(current_state(), State::Idle);
}

// Uses a real 100 ms delay instead of kNeverWakes, then waits for the fallback's own thread to
// destroy the window.
TEST_F(FlushProtocol, TheStartedFallbackDestroysTheWindowAfterItsDelay) {
  live_->set_live(true);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(core::hold_close_during_recording(*app_, "popout-2", 100ms), CloseDecision::Hold);
  EXPECT_EQ(app_->events().size(), 1u);
  // Polls every 5 ms. The 10 s cap makes a fallback that never fires fail the expectations below
  // instead of hanging the test.
  while (app_->window_calls().empty() && std::chrono::steady_clock::now() - started < 10s) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  EXPECT_EQ(app_->window_calls(), (std::vector<std::string>{"destroy:popout-2"}));
  EXPECT_EQ(current_state(), State::Idle);
}

}  // namespace
