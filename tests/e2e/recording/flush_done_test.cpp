// A window close during a live recording, end to end: the page is told once, saves, reports done,
// and only then does the window close. A close while nothing records passes at once, and the
// application's exit stops the local server.
#include <gtest/gtest.h>

#include <thread>

#include "core/lifecycle/run_events.hpp"
#include "core/recording/live.hpp"
#include "server_stand_in.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "tests/e2e/support/harness.hpp"

namespace {

using host::RunEvent;
using host::RunEventKind;

// Every window loads this page, with its label in ?w=. Only "main" answers the flush event,
// waiting 300 ms before recording_flush_done. All three invoke ready on load. The test's run-event
// hook later calls startRecording in main and reportFlushes in observer through eval_script.
// Observer's t.finish ends the application.
constexpr const char* kPage = R"js(
const me = new URLSearchParams(location.search).get("w");
let flushEvents = 0;
ipc.listen("quorix:recording-flush", async (e) => {
  flushEvents++;
  if (me !== "main") return;
  await t.report("main is told to flush", e.payload === null, e.payload);
  await new Promise((r) => setTimeout(r, 300));  // the recorder stops and saves
  await ipc.invoke("recording_flush_done", {});
});
window.startRecording = async () => {
  t.equal(await ipc.invoke("recording_set_live", { live: true }), null);
  await ipc.invoke("live_set", {});
};
window.reportFlushes = async () => {
  await t.report("observer saw exactly one flush event", flushEvents === 1, flushEvents);
  t.finish();
};
await ipc.invoke("ready", {});
)js";

TEST(RecordingFlush, FlushDoneClosesTheHeldWindow) {
  host::AppHandle* app = nullptr;
  pid_t server = -1;
  std::shared_ptr<core::LiveRecording> recording;
  int ready = 0;
  // Only the command and run-event hooks write it, and both run on the main thread, so no lock is
  // needed.
  std::vector<std::string> order;  // what happened, in order, on the main thread

  e2e::AppSpec spec;
  spec.windows = {e2e::window("main", "index.html?w=main"),
                  e2e::window("idle", "index.html?w=idle"),
                  e2e::window("observer", "index.html?w=observer")};
  spec.files["/index.html"] = e2e::page(kPage);
  spec.timeout = std::chrono::seconds(60);
  spec.setup = [&](host::AppHandle& a) {
    app = &a;
    auto state = e2e_recording::register_shell_state(a, e2e::scratch_dir() / "data");
    server = state.server;
    recording = state.recording;
  };
  spec.commands = [&](host::CommandMessage& m) {
    if (m.name == "ready") {
      m.resolver.resolve(nullptr);
      // Nothing records yet: this close must pass at once.
      if (++ready == 3) app->find_window("idle")->close();
      return true;
    }
    if (m.name == "live_set") {
      m.resolver.resolve(nullptr);
      // Pushed before close(), so "close main" precedes "main held" in the expected order.
      order.push_back("close main");
      app->find_window("main")->close();
      return true;
    }
    // Recorded, then still dispatched to the product's handler. The expected order shows that a
    // second close request for main follows and passes.
    if (m.name == "recording_flush_done") order.push_back("flush done from " + m.window_label);
    return app::dispatch_command(m);
  };
  spec.run_events = [&](host::AppHandle& a, const RunEvent& event) {
    // The product's hook decides first; the pushed line records that decision as held (Hold) or
    // passes (anything else).
    const host::CloseDecision decision = core::handle_run_event(a, event);
    if (event.kind == RunEventKind::WindowCloseRequested) {
      order.push_back(event.label + (decision == host::CloseDecision::Hold ? " held" : " passes"));
    }
    if (event.kind == RunEventKind::WindowDestroyed) {
      order.push_back(event.label + " destroyed");
      // The chain continues: idle's destruction starts recording in main, and main's destruction
      // makes observer check that the broadcast flush event arrived exactly once across the hold.
      if (event.label == "idle") a.find_window("main")->eval_script("startRecording()");
      if (event.label == "main") a.find_window("observer")->eval_script("reportFlushes()");
    }
    return decision;
  };

  e2e::Outcome out = e2e::run_app(std::move(spec));

  EXPECT_FALSE(out.timed_out);
  out.expect_no_failure();
  out.expect_passed({"main is told to flush", "observer saw exactly one flush event"});
  // Main appears twice among close decisions: held on the first request, passing after flush done.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "idle passes", "idle destroyed",  // no recording: at once
                       "close main", "main held",        // held, page told
                       "flush done from main", "main passes", "main destroyed",  // closed again
                   }));
  ASSERT_TRUE(recording);
  EXPECT_FALSE(recording->is_live());
  EXPECT_EQ(recording->pending_flush(), 0u);
  ASSERT_GT(server, 0);
  EXPECT_TRUE(e2e_recording::was_reaped(server)) << "the exit left the local server running";
}

}  // namespace
