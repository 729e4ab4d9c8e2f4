// Two windows: events reach both pages and native listeners, scripts and titles from a worker
// thread, a held close request released by Window::close, Window::destroy, and the exit after
// the last window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "tests/e2e/support/harness.hpp"

namespace {

using host::Json;
using host::RunEvent;
using host::RunEventKind;

// Each page reads its label from the query parameter w. Only page "a" answers ping by emitting
// relay, which reaches both pages and the native listener. The handler that is unlistened right
// after it is registered must never run. The final ready invoke tells the host that this page's
// listeners are in place.
constexpr const char* kPage = R"js(
const me = new URLSearchParams(location.search).get("w");
ipc.listen("ping", (e) => {
  t.report("ping reached " + me, e.event === "ping" && e.payload.n === 1, e.payload);
  if (me === "a") ipc.emit("relay", { from: "a" });
});
ipc.listen("relay", async (e) => {
  await t.report("relay reached " + me, e.payload.from === "a", e.payload);
  await ipc.invoke("relay_seen", {});
});
ipc.unlisten(ipc.listen("ping", () => t.report("an unlistened handler ran", false, me)));
await ipc.invoke("ready", {});
)js";

// State shared by setup, the command handler and the run-event hook, and read by the assertions
// after run_app returns. open_while_held is atomic because a detached thread writes it.
struct Flow {
  host::AppHandle* app = nullptr;
  bool setup_saw_both_windows = false;
  bool ready_before_setup = false;
  int ready = 0;
  int relays_seen = 0;
  std::string evaluated_in;
  std::vector<Json> native_relays;
  bool cancelled_listener_ran = false;
  std::vector<std::string> titles;
  bool held = false;
  std::atomic<bool> open_while_held{false};
  std::shared_ptr<host::Window> b;
  bool stale_window_calls_survived = false;
  bool close_stage_started = false;
};

// g_list_model_get_item returns a reference, which is released after each title is read. Untitled
// windows are skipped, and sorting makes the result independent of GTK's toplevel order.
std::vector<std::string> toplevel_titles() {
  std::vector<std::string> titles;
  GListModel* all = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(all); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(all, i));
    if (const char* title = gtk_window_get_title(window)) titles.emplace_back(title);
    g_object_unref(window);
  }
  std::sort(titles.begin(), titles.end());
  return titles;
}

void maybe_start_closing(Flow& flow) {
  // The close stage starts only once, after both pages reported relay, page b ran the evaluated
  // script, and the native listener got relay.
  if (flow.close_stage_started || flow.relays_seen < 2 || flow.evaluated_in.empty() ||
      flow.native_relays.empty())
    return;
  flow.close_stage_started = true;
  // The titles are captured before window a closes, so a's changed title is still present.
  flow.titles = toplevel_titles();
  flow.app->find_window("a")->close();
}

TEST(HostWindows, EventsScriptsHeldCloseAndDestroy) {
  Flow flow;
  e2e::AppSpec spec;
  spec.windows = {e2e::window("a", "index.html?w=a"), e2e::window("b", "index.html?w=b")};
  spec.files["/index.html"] = e2e::page(kPage);
  // Window "a" relays through the bridge's emit, which needs the event group's emit grant.
  host::Grant emit_from_a;
  // Restricts the emit grant to window "a", the only page that emits.
  emit_from_a.windows.push_back(*host::Glob::compile("a", host::GlobMode::Text));
  spec.capability.grants["plugin:event|emit"] = {emit_from_a};

  spec.setup = [&flow](host::AppHandle& app) {
    flow.app = &app;
    flow.setup_saw_both_windows =
        app.find_window("a") && app.find_window("b") && !app.find_window("c");
    app.listen_once("relay",
                    [&flow](const Json& payload) { flow.native_relays.push_back(payload); });
    // Registered and then removed at once, so only the first relay listener may record a payload.
    auto cancelled =
        app.listen_once("relay", [&flow](const Json&) { flow.cancelled_listener_ran = true; });
    app.unlisten(cancelled);
  };

  spec.commands = [&flow](host::CommandMessage& m) {
    if (m.name == "ready") {
      // The second ready means both pages have their listeners, so a ping sent now reaches both.
      if (++flow.ready == 2) {
        // Everything below is asked from a worker thread.
        std::thread([app = flow.app] {
          app->emit("ping", Json{{"n", 1}});
          app->find_window("b")->eval_script(
              "ipc.invoke('evaluated', {w: new URLSearchParams(location.search).get('w')})");
          app->find_window("a")->set_title("changed by a worker");
        }).detach();
      }
    } else if (m.name == "relay_seen") {
      ++flow.relays_seen;
    } else if (m.name == "evaluated") {
      flow.evaluated_in = std::get<Json>(m.payload).value("w", "");
    } else {
      return false;
    }
    // The command is answered before the close stage can begin.
    m.resolver.resolve(nullptr);
    maybe_start_closing(flow);
    return true;
  };

  spec.run_events = [&flow](host::AppHandle& app, const RunEvent& event) {
    if (event.kind == RunEventKind::Ready) flow.ready_before_setup = flow.app == nullptr;
    // Only the first close request for "a" is held. After 300 ms the worker issues a fresh close,
    // which passes because held is already true; this is why WindowCloseRequested a appears twice
    // in the expected events.
    if (event.kind == RunEventKind::WindowCloseRequested && event.label == "a" && !flow.held) {
      flow.held = true;
      std::thread([&flow, &app] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto window = app.find_window("a");
        flow.open_while_held = window != nullptr;
        if (window) window->close();  // a fresh request, which the hook lets pass
      }).detach();
      return host::CloseDecision::Hold;
    }
    // Window b is destroyed from a worker thread without any close request.
    if (event.kind == RunEventKind::WindowDestroyed && event.label == "a") {
      flow.b = app.find_window("b");
      std::thread([b = flow.b] {
        b->destroy();
        b->destroy();  // twice: the second finds the window gone and does nothing
      }).detach();
    }
    // flow.b still holds the handle after the window is gone, so these calls exercise a stale
    // window.
    if (event.kind == RunEventKind::WindowDestroyed && event.label == "b") {
      // Calls on a window that is gone do nothing.
      flow.b->eval_script("1");
      flow.b->set_title("late");
      flow.b->close();
      flow.stale_window_calls_survived = app.find_window("b") == nullptr;
    }
    return host::CloseDecision::Proceed;
  };

  e2e::Outcome out = e2e::run_app(std::move(spec));

  EXPECT_FALSE(out.timed_out);
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_TRUE(flow.setup_saw_both_windows);
  EXPECT_FALSE(flow.ready_before_setup);
  out.expect_passed({"ping reached a", "ping reached b", "relay reached a", "relay reached b"});
  out.expect_no_failure();
  EXPECT_EQ(flow.evaluated_in, "b");
  EXPECT_EQ(flow.native_relays, (std::vector<Json>{Json{{"from", "a"}}}));
  EXPECT_FALSE(flow.cancelled_listener_ran);
  EXPECT_EQ(flow.titles, (std::vector<std::string>{"b", "changed by a worker"}));
  EXPECT_TRUE(flow.open_while_held);
  EXPECT_TRUE(flow.stale_window_calls_survived);

  // b is destroyed without a close request; the last window gone asks for the exit with 0.
  EXPECT_EQ(out.run_event_lines(),
            (std::vector<std::string>{"Ready", "WindowCloseRequested a", "WindowCloseRequested a",
                                      "WindowDestroyed a", "WindowDestroyed b", "ExitRequested 0",
                                      "Exit 0"}));
}

}  // namespace
