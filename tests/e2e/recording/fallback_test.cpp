// A window close during a live recording whose page never reports the flush done: the window is
// destroyed by the fallback 15 seconds after the close request, without a second close request.
#include <gtest/gtest.h>

#include <chrono>

#include "core/lifecycle/run_events.hpp"
#include "core/recording/live.hpp"
#include "server_stand_in.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "tests/e2e/support/harness.hpp"

namespace {

using host::RunEvent;
using host::RunEventKind;
using Clock = std::chrono::steady_clock;

// The page reports after the first flush event but never invokes recording_flush_done, so only the
// shell's fallback can end the hold. After recording goes live, live_set makes the test's command
// hook close "main".
constexpr const char* kPage = R"js(
let flushEvents = 0;
ipc.listen("quorix:recording-flush", (e) => {
  flushEvents++;
  t.report("told to flush, and hangs", flushEvents === 1 && e.payload === null, flushEvents);
});
t.equal(await ipc.invoke("recording_set_live", { live: true }), null);
await ipc.invoke("live_set", {});
)js";

TEST(RecordingFlush, WithoutFlushDoneTheWindowIsDestroyedAfter15Seconds) {
  Clock::time_point close_asked, destroyed;
  int close_requests = 0;
  e2e::AppSpec spec;
  spec.files["/index.html"] = e2e::page(kPage);
  spec.timeout = std::chrono::seconds(60);
  std::shared_ptr<core::LiveRecording> recording;
  spec.setup = [&](host::AppHandle& app) {
    recording = e2e_recording::register_shell_state(app, e2e::scratch_dir() / "data").recording;
  };
  spec.commands = [&](host::CommandMessage& m) {
    // Other commands go to the product dispatcher, so recording_set_live really switches the
    // recording on.
    if (m.name != "live_set") return app::dispatch_command(m);
    m.resolver.resolve(nullptr);
    // Stamped right before close(), marking the start of the held time measured below.
    close_asked = Clock::now();
    m.app->find_window("main")->close();
    return true;
  };
  spec.run_events = [&](host::AppHandle& app, const RunEvent& event) {
    // Counted so a fallback that re-asked to close, instead of destroying, would show up as 2.
    if (event.kind == RunEventKind::WindowCloseRequested) ++close_requests;
    if (event.kind == RunEventKind::WindowDestroyed) destroyed = Clock::now();
    return core::handle_run_event(app, event);  // the product's hook, with its 15 seconds
  };

  e2e::Outcome out = e2e::run_app(std::move(spec));

  EXPECT_FALSE(out.timed_out);
  out.expect_no_failure();
  out.expect_passed({"told to flush, and hangs"});
  EXPECT_EQ(close_requests, 1) << "the fallback destroys; it does not ask to close";
  // The 60-second spec timeout leaves room for the 15 to 25 second window before the deadline
  // would fire.
  const auto held_for = std::chrono::duration<double>(destroyed - close_asked).count();
  EXPECT_GE(held_for, 15.0);
  EXPECT_LT(held_for, 25.0);
  ASSERT_TRUE(recording);
  // Even without flush done, the forced destroy leaves the recording not live and with no pending
  // flush.
  EXPECT_FALSE(recording->is_live());
  EXPECT_EQ(recording->pending_flush(), 0u);
}

}  // namespace
