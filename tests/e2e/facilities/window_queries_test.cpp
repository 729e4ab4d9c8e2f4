// The window, webview and app queries under a real window manager (openbox on a private Xvfb),
// each checked against what the X server says through the X tools: positions with and without
// the frame, the outer size, the monitor, the pointer, the minimised state and the actions the
// window manager offers; opening and maximising windows; the page's place in its window; light or
// dark; who the application is.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <regex>
#include <thread>

#include "config/capability.hpp"
#include "desktop.hpp"
#include "tests/e2e/support/harness.hpp"

namespace {

using host::Json;
namespace desk = e2e_facilities;

// Only "main" runs checks. "debug" is set by the test from the build type and decides whether
// devtools may open. The outer position and size come from xwininfo's client values plus the frame
// openbox adds (left, right, top, bottom). With x=100, y=50, a client area of 800x600 and frame
// [1, 1, 20, 4], the outer position is (99, 30) and the outer size 802x624. The screen spans x =
// 0…1919, so the point at 1919 is on it while 1920 and −5 are not. "popout-fixed" is destroyed at
// the end of its check, so later checks see main alone.
constexpr const char* kPage = R"js(
const me = new URLSearchParams(location.search).get("w");
const debugBuild = new URLSearchParams(location.search).get("debug") === "1";

if (me === "main") {
  await t.check("positions and the outer size are the X server's", async () => {
    await until("shown", () => ipc.invoke("x_probe", { title: "Main" }), (x) => x.frame.length === 4);
    const x = await ipc.invoke("x_probe", { title: "Main" });
    const [left, right, top, bottom] = x.frame;
    t.equal(await P("window|inner_position"), { x: x.x, y: x.y }, "inner position");
    t.equal(await P("window|outer_position"), { x: x.x - left, y: x.y - top }, "outer position");
    t.equal(await P("window|outer_size"), { height: x.height + top + bottom, width: x.width + left + right }, "outer size");
    if (top <= 0) throw "openbox gave the window no title bar: " + JSON.stringify(x.frame);
    return x;
  });

  await t.check("monitors", async () => {
    const screen = { name: (await P("window|primary_monitor")).name, position: { x: 0, y: 0 },
                     scaleFactor: 1, size: { height: 1080, width: 1920 },
                     workArea: { position: { x: 0, y: 0 }, size: { height: 1080, width: 1920 } } };
    t.equal(await P("window|available_monitors"), [screen], "all");
    t.equal(await P("window|primary_monitor"), screen, "primary");
    t.equal(await P("window|current_monitor"), screen, "current");
    t.equal(await P("window|monitor_from_point", { x: 1919, y: 0 }), screen, "a point on it");
    t.equal(await P("window|monitor_from_point", { x: 1920, y: 10 }), null, "a point beside it");
    t.equal(await P("window|monitor_from_point", { x: -5, y: 10 }), null, "a point left of it");
    return screen;
  });

  await t.check("the pointer", async () => {
    await ipc.invoke("x", { command: "xdotool mousemove 333 222" });
    await until("the pointer moved", () => P("window|cursor_position"), (p) => p.x === 333 && p.y === 222);
    await ipc.invoke("x", { command: "xdotool mousemove 1700 40" });
    return await until("moved again", () => P("window|cursor_position"), (p) => p.x === 1700 && p.y === 40);
  });

  await t.check("minimised, maximised and the actions the window manager offers", async () => {
    t.equal([await P("window|is_minimizable"), await P("window|is_maximizable")], [true, true], "main");
    t.equal(await P("window|is_minimized"), false, "shown");
    await ipc.invoke("x", { command: "xdotool search --name '^Main$' windowminimize" });
    await until("minimised", () => P("window|is_minimized"), (v) => v === true);
    await P("window|set_focus");
    await until("shown again", () => P("window|is_minimized"), (v) => v === false);
    t.equal(await P("window|internal_toggle_maximize"), null);
    await until("maximised", () => P("window|is_maximized"), (v) => v === true);
    await P("window|internal_toggle_maximize");
    await until("back", () => P("window|is_maximized"), (v) => v === false);
    t.equal(await P("window|create", { options: { label: "popout-fixed", url: "index.html?w=popout-fixed",
                                                   title: "Fixed", width: 320, height: 200, resizable: false } }), null);
    await until("the fixed window shown", () => ipc.invoke("x_probe", { title: "Fixed" }), (x) => x.frame.length === 4);
    const fixed = await until("the window manager's actions for it",
                              () => P("window|is_maximizable", { label: "popout-fixed" }), (v) => v === false);
    t.equal(await P("window|is_minimizable", { label: "popout-fixed" }), true, "a fixed window minimises");
    await P("window|internal_toggle_maximize", { label: "popout-fixed" });
    await sleep(300);
    t.equal(await P("window|is_maximized", { label: "popout-fixed" }), false, "a fixed window does not maximise");
    t.equal(await P("window|get_all_windows"), ["main", "popout-fixed"]);
    await P("window|destroy", { label: "popout-fixed" });
    return fixed;
  });

  await t.check("the page's place in its window", async () => {
    const position = await P("webview|webview_position");
    const size = await P("webview|webview_size");
    t.equal(size, await P("window|inner_size"), "the page's size");
    const x = await ipc.invoke("x_probe", { title: "Main" });
    if (position.x !== 0 || position.y < 0 || position.y + size.height !== x.height)
      throw "the page is not at the bottom of the window: " + JSON.stringify({ position, size, x });
    if (debugBuild) {
      t.equal(await P("webview|internal_toggle_devtools"), null);
      await P("webview|internal_toggle_devtools");
    } else {
      await rejects(P("webview|internal_toggle_devtools"), "available in debug builds only");
    }
    return { position, size };
  });

  await t.check("light or dark", async () => {
    t.equal(await P("window|theme"), "light", "no portal, GTK's default theme");
    await ipc.invoke("prefer_dark", {});
    t.equal(await P("window|theme"), "dark", "a dark variant preferred");
  });

  await t.check("who the application is", async () => {
    t.equal(await P("app|bundle_type"), null, "a build tree is no bundle");
    const host = await P("app|host_version");
    if (!/^\d+\.\d+\.\d+/.test(host)) throw "host version " + host;
    t.equal(await P("app|supports_multiple_windows"), true);
    const handler = ipc.listen("app:back", () => {});
    t.equal(await P("app|register_listener", { event: "back", handler }), handler);
    t.equal(await P("app|remove_listener", { event: "back", handler }), null);
    await rejects(P("app|remove_listener", { event: "back", handler }), "has no listener");
    return host;
  });
  t.finish();
}
)js";

// Each answer from the app is held against what the X tools report for the same window.
TEST(WindowQueries, AnsweredAsTheXServerSees) {
  ASSERT_TRUE(desk::start_private_desktop()) << "openbox did not start";
  e2e::AppSpec spec;
#ifdef NDEBUG
  spec.windows = {e2e::window("main", "index.html?w=main")};
#else
  spec.windows = {e2e::window("main", "index.html?w=main&debug=1")};
#endif
  // The title is how x_probe and xdotool's '^Main$' search find this window.
  spec.windows[0].title = "Main";
  spec.files["/index.html"] = desk::facility_page(kPage);
  spec.capability = *config::build_capability();
  spec.timeout = std::chrono::seconds(90);
  // Three test commands are answered here. Returning false for anything else leaves it unhandled
  // by this hook.
  spec.commands = [](host::CommandMessage& m) {
    const Json& args = std::get<Json>(m.payload);
    if (m.name == "x") {
      // The page's shell command runs on a detached thread, with stderr folded in, so a failing
      // xdotool comes back as text.
      std::thread([command = args.value("command", ""), resolver = m.resolver] {
        resolver.resolve(desk::run_output(command + " 2>&1"));
      }).detach();
      return true;
    }
    if (m.name == "prefer_dark") {
      // Changing GTK's default settings is what moves the page's next theme query from "light" to
      // "dark".
      g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
      m.resolver.resolve(nullptr);
      return true;
    }
    // Only x_probe is left to handle. Anything else is passed on by returning false.
    if (m.name != "x_probe") return false;
    // The client window's place as xwininfo gives it, and the frame openbox put around it.
    std::thread([title = args.value("title", ""), resolver = m.resolver] {
      std::string id = desk::find_x_window(title);
      // With no matching window the id is empty, xwininfo fails, and every number below becomes
      // −1.
      std::string info = desk::run_output("xwininfo -id " + id + " 2>&1");
      // Returns the first number after "label:" in xwininfo's output, or −1 when the label is
      // absent. For example, "Width: 800" gives 800.
      auto number = [&](const char* label) {
        std::smatch match;
        std::regex pattern(std::string(label) + ":\\s+(-?\\d+)");
        return std::regex_search(info, match, pattern) ? std::stoi(match[1].str()) : -1;
      };
      // While openbox has not yet set the frame extents, there is no '=' in the output. The frame
      // stays empty, and the page's frame.length === 4 poll waits.
      std::string extents = desk::run_output("xprop -id " + id + " _NET_FRAME_EXTENTS 2>&1");
      Json frame = Json::array();
      std::regex digits("(\\d+)");
      auto equals = extents.find('=');
      // Only the digits after '=' are read. "= 1, 1, 22, 1" gives [1, 1, 22, 1] in left, right,
      // top, bottom order.
      if (equals != std::string::npos)
        for (auto it = std::sregex_iterator(extents.begin() + static_cast<long>(equals),
                                            extents.end(), digits);
             it != std::sregex_iterator(); ++it)
          frame.push_back(std::stoi((*it)[1].str()));
      // x and y are the client area's absolute corner, not the frame's. The page subtracts the
      // frame to reach the outer position.
      resolver.resolve(Json{{"x", number("Absolute upper-left X")},
                            {"y", number("Absolute upper-left Y")},
                            {"width", number("Width")},
                            {"height", number("Height")},
                            {"frame", frame}});
    }).detach();
    return true;
  };

  // The run ends when the page calls t.finish, when the app exits, or after 90 s.
  e2e::Outcome out = e2e::run_app(std::move(spec));
  EXPECT_FALSE(out.timed_out);
  out.expect_no_failure();
  // Each name is one t.check in main's page, and they must all pass.
  out.expect_passed({"positions and the outer size are the X server's", "monitors", "the pointer",
                     "minimised, maximised and the actions the window manager offers",
                     "the page's place in its window", "light or dark", "who the application is"});
  // A zero exit code shows the app closed normally once the page had finished.
  EXPECT_EQ(out.exit_code, 0);
}

}  // namespace
