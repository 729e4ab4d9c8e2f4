// What a page holds by number through the real bridge: files kept open (written with raw bytes,
// read line by line, cut), images from pixels, PNG bytes and a file, an image as a window's icon
// read back from the X server, and resources that stay with the window whose page made them and
// go when that page goes. The default window icon reaches the X server too.
#include <gtest/gtest.h>

#include <thread>

#include "config/capability.hpp"
#include "desktop.hpp"
#include "tests/e2e/support/harness.hpp"

namespace {

using host::Json;
namespace desk = e2e_facilities;

// One script serves every window and branches on the "w" query parameter. "main" runs its checks
// in order and keeps the id of the file it creates in `kept`, so later checks reuse it: image|size
// on it must fail as the wrong kind, and it is passed to the popout-r page as "main". The popout-r
// page loads twice. The first load opens a file, writes "before" and replaces itself with a URL
// that carries that file's id. The second load checks that neither that id nor main's id reaches a
// file. The byte counts come from UTF-8: "Hello\r\n" is 7 bytes and "会议\nend" is 3+3+1+3 = 10.
// Cutting to 5 bytes leaves "Hello". `done` is set up before any check so the pop-out's final emit
// cannot be missed.
constexpr const char* kPage = R"js(
const params = new URLSearchParams(location.search);
const me = params.get("w");
// A raw body: the JSON header, a 0 byte, the contents.
const body = (header, contents) => {
  const head = new TextEncoder().encode(JSON.stringify(header));
  const data = typeof contents === "string" ? new TextEncoder().encode(contents) : contents;
  const out = new Uint8Array(head.length + 1 + data.length);
  out.set(head);
  out.set(data, head.length + 1);
  return out;
};
const dir = await P("path|resolve_directory", { directory: "download" });

if (me === "popout-r") {
  const stale = params.get("stale");
  if (stale === null) {
    // Opens a file, then replaces its own page: the new page must not find it again.
    const rid = await P("fs|create", { path: dir + "/popout.txt" });
    await P("fs|write", body({ rid }, "before"));
    location.replace("index.html?w=popout-r&stale=" + rid + "&main=" + params.get("main"));
  } else {
    await t.check("a new page of the window does not reach the old page's file", async () => {
      await rejects(ipc.invoke("plugin:fs|write", body({ rid: Number(stale) }, "after")), "holds no file with id " + stale);
      await rejects(ipc.invoke("plugin:fs|write", body({ rid: Number(params.get("main")) }, "x")), "holds no file with id");
      t.equal(await P("fs|read_text_file", { path: dir + "/popout.txt" }), "before");
    });
    await P("event|emit", { event: "quorix:popout-done", payload: null });
  }
} else if (me === "main") {
  const done = new Promise((resolve) => ipc.listen("quorix:popout-done", resolve));
  let kept;
  await t.check("files kept open: write, lines, ftruncate, close", async () => {
    const path = dir + "/kept.txt";
    kept = await P("fs|create", { path });
    t.equal(await ipc.invoke("plugin:fs|write", body({ rid: kept }, "Hello\r\n")), 7, "first write");
    t.equal(await ipc.invoke("plugin:fs|write", body({ rid: kept }, "会议\nend")), 10, "second write");
    const lines = await P("fs|read_text_file_lines", { path });
    const next = () => P("fs|read_text_file_lines_next", { rid: lines });
    t.equal([await next(), await next(), await next(), await next()], ["Hello", "会议", "end", null], "lines");
    t.equal(await P("fs|ftruncate", { rid: kept, len: 5 }), null);
    t.equal(await P("fs|read_text_file", { path }), "Hello", "cut");
    const appending = await P("fs|open", { path, options: { append: true } });
    await ipc.invoke("plugin:fs|write", body({ rid: appending }, "!"));
    t.equal(await P("fs|read_text_file", { path }), "Hello!", "appended");
    t.equal(await P("resources|close", { rid: appending }), null);
    await rejects(ipc.invoke("plugin:fs|write", body({ rid: appending }, "?")), "holds no file");
    const reader = await P("fs|open", { path });
    await rejects(ipc.invoke("plugin:fs|write", body({ rid: reader }, "?")), "opened for reading only");
    await rejects(P("fs|open", { path: dir + "/../outside.txt", options: { write: true, create: true } }),
                  "outside the allowed folders");
    await rejects(P("fs|create", { path: dir + "/no-such-folder/x.txt" }), "No such file or directory");
  });

  await t.check("images from pixels, PNG bytes and a file", async () => {
    const made = await P("image|new", { rgba: [255, 0, 0, 255, 0, 0, 255, 128], width: 2, height: 1 });
    t.equal(await P("image|size", { rid: made }), { height: 1, width: 2 }, "size");
    t.equal(Array.from(new Uint8Array(await P("image|rgba", { rid: made }))), [255, 0, 0, 255, 0, 0, 255, 128], "rgba");
    const canvas = document.createElement("canvas");
    canvas.width = 5;
    canvas.height = 3;
    const g = canvas.getContext("2d");
    g.fillStyle = "#00ff00";
    g.fillRect(0, 0, 5, 3);
    const png = new Uint8Array(await (await new Promise((r) => canvas.toBlob(r, "image/png"))).arrayBuffer());
    const fromBytes = await ipc.invoke("plugin:image|from_bytes", png);
    t.equal(await P("image|size", { rid: fromBytes }), { height: 3, width: 5 }, "from bytes");
    t.equal(Array.from(new Uint8Array(await P("image|rgba", { rid: fromBytes })).slice(0, 4)), [0, 255, 0, 255], "first pixel");
    await ipc.invoke("plugin:fs|write_file", body({ path: dir + "/green.png" }, png));
    const fromPath = await P("image|from_path", { path: dir + "/green.png" });
    t.equal(await P("image|size", { rid: fromPath }), { height: 3, width: 5 }, "from path");
    await rejects(P("image|from_bytes", { bytes: [71, 73, 70, 56, 57, 97, 1, 0, 1, 0] }), "not a PNG, JPEG or ICO image");
    await rejects(P("image|from_path", { path: dir + "/kept.txt" }), "not a PNG, JPEG or ICO image");
    await rejects(P("image|new", { rgba: [1, 2, 3], width: 1, height: 1 }), "needs 4 bytes, not 3");
    await rejects(P("image|size", { rid: kept }), "is of kind file, not image");
  });

  await t.check("an image gives a window its icon", async () => {
    const red = [];
    for (let i = 0; i < 16; i++) red.push(255, 0, 0, 255);
    const icon = await P("image|new", { rgba: red, width: 4, height: 4 });
    await P("window|create", { options: { label: "popout-icon", url: "index.html?w=popout-icon", title: "Iconed", width: 300, height: 200, icon } });
    let seen;
    for (let i = 0; i < 50; i++) {
      seen = await ipc.invoke("x_icon", { title: "Iconed" });
      if (seen.includes("4294901760")) return seen.slice(0, 80);
      await sleep(100);
    }
    throw "the window's icon is not the image: " + seen.slice(0, 200);
  });

  await t.check("the default icon reaches the X server", async () => {
    let seen;
    for (let i = 0; i < 50; i++) {
      seen = await ipc.invoke("x_icon", { title: "Main" });
      if (seen.includes("4278190335")) return seen.slice(0, 80);  // opaque blue, as ARGB
      await sleep(100);
    }
    throw "window main does not show the default icon: " + seen.slice(0, 200);
  });

  await t.check("resources stay with their window", async () => {
    await P("webview|create_webview_window", { options: { label: "popout-r", url: "index.html?w=popout-r&main=" + kept, title: "Resources" } });
    await done;
  });
  t.finish();
}
)js";

// The whole test is one run of the app under a private desktop, with one main window whose page
// drives every check.
TEST(PageResources, FilesImagesAndTheirWindows) {
  // Without the desktop, nothing on the X side could be read back, so the test stops here.
  ASSERT_TRUE(desk::start_private_desktop()) << "openbox did not start";
  e2e::AppSpec spec;
  spec.windows = {e2e::window("main", "index.html?w=main")};
  // The x_icon command finds windows by their title, so the page asks for "Main" to read this
  // window's icon.
  spec.windows[0].title = "Main";
  // The default icon: 2 x 2 opaque blue.
  static const std::uint8_t blue[] = {0, 0, 255, 255, 0, 0, 255, 255,
                                      0, 0, 255, 255, 0, 0, 255, 255};
  // Each pixel is given as R, G, B, A. The page looks for this colour in the ARGB form that xprop
  // prints.
  spec.icon = host::Icon{blue, 2, 2};
  // Every window's URL points at /index.html, so the pop-outs run the same kPage as main.
  spec.files["/index.html"] = desk::facility_page(kPage);
  // The page works under the app's own capability set, so the folder limits it checks are the ones
  // the app itself applies.
  spec.capability = *config::build_capability();
  spec.timeout = std::chrono::seconds(60);
  // A fresh home folder keeps the page's files apart from any earlier run.
  const auto home = e2e::scratch_dir() / "home";
  std::filesystem::create_directories(home / "Downloads");
  // With an empty config folder there is no user-dirs file, so the download directory falls back
  // to $HOME/Downloads. It is created above so that fs|create inside it succeeds.
  spec.env = {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}};
  // This hook answers only x_icon. Returning false leaves every other command unhandled here.
  spec.commands = [](host::CommandMessage& m) {
    if (m.name != "x_icon") return false;
    // The xprop query runs on its own thread so it does not hold up the command call. The title
    // and the resolver are copied in because the message does not outlive this call.
    std::thread([title = std::get<Json>(m.payload).value("title", ""), resolver = m.resolver] {
      // An empty id means no X window has that title yet. The page then sees "no window", finds no
      // icon value in it and polls again, up to 50 times at 100 ms.
      std::string id = desk::find_x_window(title);
      // Stderr is folded into the answer, so an xprop error comes back as text that the page
      // quotes when it gives up.
      resolver.resolve(id.empty() ? std::string("no window")
                                  : desk::run_output("xprop -id " + id +
                                                     " -f _NET_WM_ICON 32c _NET_WM_ICON 2>&1"));
    }).detach();
    // Returning true tells the caller the command is taken. The answer follows later through the
    // resolver.
    return true;
  };

  // The run ends when the page calls t.finish, when the app exits, or when the 60 s timeout
  // passes.
  e2e::Outcome out = e2e::run_app(std::move(spec));
  EXPECT_FALSE(out.timed_out);
  out.expect_no_failure();
  // The last name is reported by the popout-r page's second load, so it passing also shows that
  // the page replacement took place.
  out.expect_passed({"files kept open: write, lines, ftruncate, close",
                     "images from pixels, PNG bytes and a file", "an image gives a window its icon",
                     "the default icon reaches the X server", "resources stay with their window",
                     "a new page of the window does not reach the old page's file"});
  // A zero exit code shows that the app shut down normally after the page finished.
  EXPECT_EQ(out.exit_code, 0);
}

}  // namespace
