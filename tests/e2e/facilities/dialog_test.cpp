// GTK's message and file dialogs answered with the keyboard (xdotool, under openbox on a private
// Xvfb): each answer reaches the page when the dialog closes, and the page's other commands are
// answered while a dialog is open. A malformed call opens no dialog.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "config/capability.hpp"
#include "desktop.hpp"
#include "tests/e2e/support/harness.hpp"

namespace {

using host::Json;
namespace desk = e2e_facilities;

// Each entry in `cases` is a test name, the "dialog|message" arguments, the keys to press and the
// expected answer. `answered` starts the command but does not await it until after the "press"
// call, because the dialog's answer can only come once the keys have closed it.
constexpr const char* kPage = R"js(
const P = (name, args) => ipc.invoke("plugin:" + name, args || {});
// Opens a dialog, lets the test press the keys in it, and gives the dialog's answer.
const answered = async (command, args, title, keys) => {
  const answer = P(command, args);
  await ipc.invoke("press", { title, keys });
  return await answer;
};
const cases = [
  ["yes/no, Alt+Y", { title: "Q1", message: "Delete the note?", kind: "warning", buttons: "YesNo" }, "alt+y", true],
  ["yes/no, Escape", { title: "Q2", message: "Delete the note?", kind: "warning", buttons: "YesNo" }, "Escape", false],
  ["yes/no, Alt+N", { title: "Q3", message: "Delete the note?", buttons: "YesNo" }, "alt+n", false],
  ["ok/cancel, Return", { title: "Q4", message: "Stop recording?", kind: "error", buttons: "OkCancel" }, "Return", true],
  ["ok/cancel, Escape", { title: "Q5", message: "Stop recording?", buttons: "OkCancel" }, "Escape", false],
  ["ok, Return", { title: "Q6", message: "Saved." }, "Return", true],
];
for (const [name, args, keys, expected] of cases) {
  await t.check("message " + name, async () => t.equal(await answered("dialog|message", args, args.title, keys), expected));
}
await t.check("the page is answered while a dialog is open", async () => {
  const answer = P("dialog|message", { title: "Q7", message: "Still here?" });
  t.equal(await P("app|name"), "E2E");
  await ipc.invoke("press", { title: "Q7", keys: "Return" });
  return await answer;
});
await t.check("a bad kind is refused", async () => {
  const error = await t.rejection(P("dialog|message", { message: "x", kind: "fatal" }));
  if (!String(error).includes("unknown variant `fatal`")) throw error;
  return error;
});
// Every argument is checked before a dialog is made: a refused call leaves no dialog behind.
await t.check("malformed calls are refused before any dialog opens", async () => {
  const cases = [
    ["dialog|message", { message: "a\u0000b" }, "invalid args `message` for command `plugin:dialog|message`: the text contains a NUL byte"],
    ["dialog|message", { message: "x", title: "t\u0000" }, "invalid args `title` for command `plugin:dialog|message`: the text contains a NUL byte"],
    ["dialog|open", { options: { title: "a\u0000" } }, "invalid args `options.title` for command `plugin:dialog|open`: the text contains a NUL byte"],
    ["dialog|open", { options: { defaultPath: "relative/x" } }, "invalid args `options.defaultPath` for command `plugin:dialog|open`: the path is not absolute"],
    ["dialog|save", { options: { defaultPath: "/tmp/a\u0000/b" } }, "invalid args `options.defaultPath` for command `plugin:dialog|save`: the path contains a NUL byte"],
    ["dialog|open", { options: { filters: [{ name: "T", extensions: [""] }] } }, "invalid args `options.filters` for command `plugin:dialog|open`: `` is not an extension (a non-empty name part without `/`)"],
    ["dialog|save", { options: { filters: [{ name: "T", extensions: ["../x"] }] } }, "invalid args `options.filters` for command `plugin:dialog|save`: `../x` is not an extension (a non-empty name part without `/`)"],
    ["dialog|open", { options: { filters: [{ name: "T", extensions: [3] }] } }, "invalid args `options.filters[0].extensions` for command `plugin:dialog|open`: invalid type: integer `3`, expected a string"],
    ["dialog|open", { options: { multiple: "yes" } }, "invalid args `options.multiple` for command `plugin:dialog|open`: invalid type: string \"yes\", expected a boolean"],
  ];
  const wrong = [];
  for (const [command, args, expected] of cases) {
    const error = await t.rejection(P(command, args));
    if (error !== expected) wrong.push([command, JSON.stringify(args), error]);
  }
  if (wrong.length) throw JSON.stringify(wrong);
  t.equal(await ipc.invoke("toplevels", {}), 1, "windows open");
});
await t.check("open cancelled gives null", async () => t.equal(await answered("dialog|open",
  { options: { title: "Pick a file", filters: [{ name: "Text", extensions: ["txt", "md"] }] } }, "Pick a file", "Escape"), null));
await t.check("folder open cancelled gives null", async () => t.equal(await answered("dialog|open",
  { options: { title: "Pick a folder", directory: true } }, "Pick a folder", "Escape"), null));
const folder = await ipc.invoke("scratch", {});
await t.check("save at the default path", async () => t.equal(await answered("dialog|save",
  { options: { title: "Export", defaultPath: folder + "/export.md" } }, "Export", "Return"), folder + "/export.md"));
t.finish();
)js";

TEST(Dialogs, AnsweredWithTheKeyboard) {
  // Keyboard focus and window activation need a window manager, so the test cannot run without
  // openbox.
  ASSERT_TRUE(desk::start_private_desktop()) << "openbox did not start";
  // No desktop portal on the private bus: the file chooser is GTK's own window.
  ASSERT_FALSE(desk::start_private_session_bus().empty());
  e2e::AppSpec spec;
  spec.files["/index.html"] = e2e::page(kPage);
  // Uses the capability the configuration itself builds, so the plugin commands are allowed
  // exactly as the shipped page has them.
  spec.capability = *config::build_capability();
  // Allows 90 s in all, enough for many dialogs, each of which may need several presses.
  spec.timeout = std::chrono::seconds(90);
  // Three test-only commands. "scratch" gives a directory, "toplevels" counts GTK windows, and
  // "press" types keys into a dialog. Returning false leaves every other name to the application's
  // normal handling.
  spec.commands = [](host::CommandMessage& m) {
    if (m.name == "scratch") {
      m.resolver.resolve(e2e::scratch_dir().string());
      return true;
    }
    if (m.name == "toplevels") {
      // Counts GTK's toplevel windows. The malformed-call check expects 1, meaning only the main
      // window is open and no dialog was left behind.
      m.resolver.resolve(g_list_model_get_n_items(gtk_window_get_toplevels()));
      return true;
    }
    if (m.name != "press") return false;
    // "press" expects its payload as JSON, with "title" and "keys" defaulting to empty text.
    const Json& args = std::get<Json>(m.payload);
    // The key presses run on a detached thread so this handler returns at once. Finding the dialog
    // can take up to 10 s, and the dialog must be shown and closed while that wait is going on.
    // The copied resolver answers "press" later.
    std::thread([title = args.value("title", ""), keys = args.value("keys", ""),
                 resolver = m.resolver] {
      std::string id = desk::find_x_window(title);
      // Rejects with the title if no dialog of that name appears within find_x_window's 10 s.
      if (id.empty()) return resolver.reject("no dialog titled " + title);
      // On a loaded machine a dialog may be shown a while before it takes keys, and a key
      // pressed then is lost: press again while the dialog is still there.
      for (int press = 0; press < 5; ++press) {
        desk::run_output("xdotool windowactivate --sync " + id + " 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        desk::run_output("xdotool key --clearmodifiers " + keys);
        if (desk::x_window_gone(title)) break;
      }
      // Resolves even if the dialog is still open after five presses. The check awaiting the
      // dialog's own answer is what then decides the result.
      resolver.resolve(nullptr);
    }).detach();
    return true;
  };

  e2e::Outcome out = e2e::run_app(std::move(spec));
  EXPECT_FALSE(out.timed_out);
  out.expect_no_failure();
  // These names must match the page's `t.check` names, so a check that never ran or was renamed
  // shows up as a failure here.
  out.expect_passed({"message yes/no, Alt+Y", "message yes/no, Escape", "message yes/no, Alt+N",
                     "message ok/cancel, Return", "message ok/cancel, Escape", "message ok, Return",
                     "the page is answered while a dialog is open", "a bad kind is refused",
                     "malformed calls are refused before any dialog opens",
                     "open cancelled gives null", "folder open cancelled gives null",
                     "save at the default path"});
  // The page ends with `t.finish()`, and the application is expected to exit with code 0
  // afterwards.
  EXPECT_EQ(out.exit_code, 0);
}

}  // namespace
