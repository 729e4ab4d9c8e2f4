// The windows the page opens and drives through the framework's commands, under a real window
// manager (openbox on a private Xvfb): options read back through the X server, a label taken
// twice, events between all windows, full screen, focus and keeping above, the held close of a
// pop-out during a live recording, and the page's own handling of its close request.
#include <gtest/gtest.h>

#include <thread>

#include "config/capability.hpp"
#include "core/lifecycle/run_events.hpp"
#include "desktop.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "tests/e2e/recording/server_stand_in.hpp"
#include "tests/e2e/support/harness.hpp"

namespace {

using host::Json;
namespace desk = e2e_facilities;

// Every window listens on one event. Pop-outs answer a "ping" with a "pong" naming themselves.
// meeting-n1 reports a "handoff" from popout-n1. Each pop-out reports whether "handoff-ack"
// arrived: true from popout-n1 and false from meeting-n1, so a broadcast would fail the report.
// main's checks depend on one another in order. The first opens both pop-outs, later checks move
// and query them, and the recording check closes both, leaving only main. Centring means
// (1920−1000)/2 = 460 and (1080−760)/2 = 160. Last, main asks to close itself. Its own handler
// checks that it is still open after 300 ms, then destroys it, which ends the run.
constexpr const char* kPage = R"js(
const me = new URLSearchParams(location.search).get("w");
const seen = [];
const handler = ipc.listen("quorix:popout", (e) => {
  seen.push(e.payload);
  if (me !== "main" && e.payload.type === "ping") P("event|emit", { event: "quorix:popout", payload: { type: "pong", from: me } });
  if (me === "meeting-n1" && e.payload.type === "handoff")
    t.report("pop-out message from popout-n1 reached meeting-n1", e.payload.from === "popout-n1", e.payload);
  if (me === "popout-n1" && e.payload.type === "handoff-ack") t.report("emit_to reached only its target", true, e.payload);
  if (me === "meeting-n1" && e.payload.type === "handoff-ack") t.report("emit_to reached only its target", false, me);
});
t.equal(await P("event|listen", { event: "quorix:popout", handler }), handler, "listen answer");

if (me === "popout-n1" || me === "meeting-n1") {
  await t.report("page of " + me + " keeps path, query and hash", true,
                 location.pathname + location.search + location.hash);
  await P("event|emit", { event: "quorix:popout", payload: { type: "hello", from: me } });
  if (me === "popout-n1") {
    window.handoff = () => P("event|emit", { event: "quorix:popout", payload: { type: "handoff", from: me } });
  }
} else {
  const has = (type, from) => () => seen.some((p) => p.type === type && p.from === from);
  await t.check("pop-out and meeting windows open with their options", async () => {
    t.equal(await P("webview|create_webview_window", { options: {
      label: "popout-n1", url: "/index.html?w=popout-n1#/popout/n%201", title: "Note one",
      width: 1000, height: 760, resizable: true, center: true, dragDropEnabled: false } }), null);
    t.equal(await P("webview|create_webview_window", { options: {
      label: "meeting-n1", url: "index.html?popout=1&w=meeting-n1#/meeting/n1", title: "会议录音",
      width: 380, height: 240, resizable: true, alwaysOnTop: true } }), null);
    await until("hello from both", () => seen, () => has("hello", "popout-n1")() && has("hello", "meeting-n1")());
    const popout = await ipc.invoke("x_probe", { title: "Note one" });
    const meeting = await until("meeting kept above", () => ipc.invoke("x_probe", { title: "会议录音" }),
                                (x) => x.state.includes("_NET_WM_STATE_ABOVE"));
    t.equal(popout.size, "1000x760", "pop-out size in X");
    // Centred on the 1920x1080 screen: (460, 160), give or take the window manager's frame.
    if (Math.abs(popout.position[0] - 460) > 40 || Math.abs(popout.position[1] - 160) > 40)
      throw "pop-out not centred: " + JSON.stringify(popout.position);
    t.equal(meeting.size, "380x240", "meeting size in X");
    t.equal(popout.state.includes("_NET_WM_STATE_ABOVE"), false, "pop-out not above");
    t.equal(await P("window|is_always_on_top", { label: "meeting-n1" }), true, "meeting above, asked");
    t.equal(await P("window|title", { label: "meeting-n1" }), "会议录音", "meeting title");
    t.equal(await P("window|title", { label: "popout-n1" }), "Note one", "pop-out title");
    t.equal(await P("window|is_resizable", { label: "popout-n1" }), true, "resizable");
    return { popout, meeting };
  });
  await t.check("a second open of a label is refused", async () => {
    const error = await t.rejection(P("webview|create_webview_window", { options: { label: "popout-n1", url: "index.html" } }));
    if (!String(error).includes("a window labelled `popout-n1` already exists")) throw error;
    const remote = await t.rejection(P("webview|create_webview_window", { options: { label: "popout-x", url: "https://example.com/" } }));
    if (!String(remote).includes("own pages")) throw remote;
    t.equal(await P("window|get_all_windows"), ["main", "meeting-n1", "popout-n1"], "windows");
    t.equal((await P("webview|get_all_webviews")).map((w) => w.label), ["main", "meeting-n1", "popout-n1"], "webviews");
    return [error, remote];
  });
  await t.check("app identity", async () => [await P("app|name"), await P("app|version"), await P("app|identifier")]);
  await t.check("quorix:popout reaches every window", async () => {
    await P("event|emit", { event: "quorix:popout", payload: { type: "ping", from: "main" } });
    await until("pongs", () => seen, () => has("pong", "popout-n1")() && has("pong", "meeting-n1")());
    await ipc.invoke("eval_in", { label: "popout-n1", script: "handoff()" });
    await until("handoff in main", () => seen, has("handoff", "popout-n1"));
    await P("event|emit_to", { target: { label: "popout-n1" }, event: "quorix:popout", payload: { type: "handoff-ack", from: "main" } });
    await sleep(300);
    t.equal(seen.some((p) => p.type === "handoff-ack"), false, "emit_to stays out of main");
    return seen;
  });
  await t.check("full screen, focus and keeping above read back", async () => {
    t.equal(await P("window|set_fullscreen", { label: "popout-n1", value: true }), null);
    await until("full screen", () => P("window|is_fullscreen", { label: "popout-n1" }), (v) => v === true);
    const full = await until("full screen in X", () => ipc.invoke("x_probe", { title: "Note one" }),
                             (x) => x.state.includes("_NET_WM_STATE_FULLSCREEN"));
    await P("window|set_fullscreen", { label: "popout-n1", value: false });
    await until("not full screen", () => P("window|is_fullscreen", { label: "popout-n1" }), (v) => v === false);
    await P("window|set_focus", { label: "main" });
    await until("main focused", () => P("window|is_focused"), (v) => v === true);
    const main = await until("main active in X", () => ipc.invoke("x_probe", { title: "Main" }), (x) => x.active);
    t.equal(await P("window|is_focused", { label: "popout-n1" }), false, "pop-out not focused");
    await P("window|set_always_on_top", { label: "popout-n1", value: true });
    await until("pop-out above", () => P("window|is_always_on_top", { label: "popout-n1" }), (v) => v === true);
    await P("window|set_always_on_top", { label: "meeting-n1", value: false });
    await until("meeting unpinned", () => ipc.invoke("x_probe", { title: "会议录音" }),
                (x) => !x.state.includes("_NET_WM_STATE_ABOVE"));
    const unknown = await t.rejection(P("window|set_focus", { label: "nope" }));
    if (!String(unknown).includes("no window labelled `nope`")) throw unknown;
    const android = await t.rejection(P("window|activity_name"));
    if (!String(android).includes("not available on Linux")) throw android;
    return { full: full.state, main: main.id };
  });
  await t.check("close of a pop-out during a live recording is held", async () => {
    let flushed = false;
    ipc.listen("quorix:recording-flush", () => { flushed = true; });
    t.equal(await ipc.invoke("recording_set_live", { live: true }), null);
    t.equal(await P("window|close", { label: "popout-n1" }), null);
    await until("flush asked", () => flushed, (v) => v);
    await sleep(500);
    t.equal(await P("window|get_all_windows"), ["main", "meeting-n1", "popout-n1"], "still open while saving");
    await ipc.invoke("recording_flush_done", {});
    await until("pop-out closed after the save", () => P("window|get_all_windows"), (w) => !w.includes("popout-n1"));
    t.equal(await P("webview|webview_close", { label: "meeting-n1" }), null);
    await until("meeting closed", () => P("window|get_all_windows"), (w) => w.length === 1);
  });
  const closeHandler = ipc.listen("quorix://close-requested", async (e) => {
    await t.report("main's close request reaches its page", e.payload.label === "main", e.payload);
    await sleep(300);
    await t.check("main stays open until its page destroys it",
                  async () => t.equal(await P("window|get_all_windows"), ["main"]));
    await P("window|destroy");
  });
  await P("event|listen", { event: "quorix://close-requested", handler: closeHandler });
  await P("window|close");
}
)js";

// Builds the view of one window that the page reads. With no match, size and state are empty
// strings, so the page's includes() tests are false and `until` keeps polling.
Json probe(const std::string& title) {
  std::string id = desk::find_x_window(title);
  if (id.empty()) return Json{{"id", ""}, {"size", ""}, {"state", ""}, {"active", false}};
  // This is the position the X server reports for the window, which the page compares with the
  // centred spot within 40 pixels.
  auto [x, y] = desk::x_window_position(id);
  return Json{{"id", id},
              {"size", desk::x_window_size(id)},
              {"position", {x, y}},
              {"state", desk::x_window_state(id)},
              {"active", desk::x_active_window() == id}};
}

// The page opens, moves, messages and closes pop-outs. The app's own commands and run events are
// used, so closing during a recording and main's close request follow the app's real path.
TEST(PageWindows, OpenDriveTalkAndClose) {
  ASSERT_TRUE(desk::start_private_desktop()) << "openbox did not start";
  // Both start empty and are filled in by setup. eval_in uses `app`, and the final checks use
  // `server`.
  host::AppHandle* app = nullptr;
  pid_t server = -1;
  e2e::AppSpec spec;
  spec.windows = {e2e::window("main", "index.html?w=main")};
  spec.windows[0].title = "Main";
  spec.files["/index.html"] = desk::facility_page(kPage);
  spec.capability = *config::build_capability();
  spec.timeout = std::chrono::seconds(90);
  spec.setup = [&](host::AppHandle& a) {
    app = &a;
    // This registers the recording state in a scratch data folder and keeps the pid it reports, so
    // the test can check at the end that this process was reaped.
    server = e2e_recording::register_shell_state(a, e2e::scratch_dir() / "data").server;
  };
  // The handler is captured by reference because eval_in needs the `app` that setup stored.
  spec.commands = [&](host::CommandMessage& m) {
    if (m.name == "x_probe") {
      // Asked of the X server from another thread: the window manager answers meanwhile.
      std::thread([title = std::get<Json>(m.payload).value("title", ""), resolver = m.resolver] {
        resolver.resolve(probe(title));
      }).detach();
      return true;
    }
    // This runs a script in another window's page. The page uses it to call popout-n1's
    // `handoff()`.
    if (m.name == "eval_in") {
      const Json& args = std::get<Json>(m.payload);
      // The script is only started here and not awaited, so the answer is null at once. The
      // handoff event arrives later, which is why main polls for it with `until`.
      app->find_window(args.value("label", ""))->eval_script(args.value("script", ""));
      m.resolver.resolve(nullptr);
      return true;
    }
    // Any other command, including recording_set_live and recording_flush_done, goes to the app's
    // own dispatcher.
    return app::dispatch_command(m);
  };
  // Run events go to the app's lifecycle handling. The held pop-out close and main's close request
  // depend on it.
  spec.run_events = [](host::AppHandle& a, const host::RunEvent& event) {
    return core::handle_run_event(a, event);
  };

  e2e::Outcome out = e2e::run_app(std::move(spec));
  EXPECT_FALSE(out.timed_out);
  out.expect_no_failure();
  // The list mixes reports from main with reports that only popout-n1 and meeting-n1 make, so each
  // window's listener must have worked.
  out.expect_passed(
      {"pop-out and meeting windows open with their options", "a second open of a label is refused",
       "app identity", "quorix:popout reaches every window",
       "pop-out message from popout-n1 reached meeting-n1", "emit_to reached only its target",
       "full screen, focus and keeping above read back",
       "close of a pop-out during a live recording is held",
       "main's close request reaches its page", "main stays open until its page destroys it"});
  // The detail is path, query and hash joined together. It must match the pop-out's URL exactly,
  // with the "%201" still encoded.
  const e2e::Report* popout = out.find("page of popout-n1 keeps path, query and hash");
  ASSERT_NE(popout, nullptr);
  EXPECT_EQ(popout->detail, "/index.html?w=popout-n1#/popout/n%201");
  const e2e::Report* meeting = out.find("page of meeting-n1 keeps path, query and hash");
  ASSERT_NE(meeting, nullptr);
  // This URL was given without a leading slash, yet the page sees the same "/index.html" path as
  // the pop-out.
  EXPECT_EQ(meeting->detail, "/index.html?popout=1&w=meeting-n1#/meeting/n1");
  const e2e::Report* identity = out.find("app identity");
  ASSERT_NE(identity, nullptr);
  // The three values come back in the order the page asked for them: name, version, identifier.
  EXPECT_EQ(identity->detail, (Json{"E2E", "1.2.3-e2e", "com.quorix.e2e"}));
  EXPECT_EQ(out.exit_code, 0);
  // A pid above zero shows that setup ran and a server was started.
  ASSERT_GT(server, 0);
  // Reaping shows the server process was waited for once the app had exited.
  EXPECT_TRUE(e2e_recording::was_reaped(server));
}

}  // namespace
