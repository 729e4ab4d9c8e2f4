// The permission check in the running framework: granted windows call "plugin:" commands, a
// window with another label cannot, every window calls the application's own commands, and
// file contents travel as raw bytes both ways through the real bridge.
#include "config/capability.hpp"

#include <gtest/gtest.h>

#include "tests/e2e/support/harness.hpp"

namespace {

// The same page runs in all three windows and takes its label from the `w` query parameter. Each
// window calls its own `echo` command first and then `plugin:path|join`, which must be refused for
// main2 with an error naming that label and must answer "a/b" elsewhere. Only main runs the byte
// round trip. Its write body is the JSON header, one zero byte left by the fresh Uint8Array at
// index header.length, and then bytes 0 to 255. A read through ".." must be refused. Every window
// ends with `done`.
constexpr const char* kPage = R"js(
const me = new URLSearchParams(location.search).get("w");
await t.check("own command from " + me,
              async () => t.equal(await ipc.invoke("echo", { a: 1 }), { a: 1 }));
if (me === "main2") {
  await t.check("plugin refused from " + me, async () => {
    const error = await t.rejection(ipc.invoke("plugin:path|join", { paths: ["a", "b"] }));
    if (!String(error).includes('not allowed on window "main2"')) throw error;
    return error;
  });
} else {
  await t.check("plugin allowed from " + me,
                async () => t.equal(await ipc.invoke("plugin:path|join", { paths: ["a", "b"] }), "a/b"));
}
if (me === "main") {
  await t.check("raw bytes both ways", async () => {
    const dir = await ipc.invoke("plugin:path|resolve_directory", { directory: "download" });
    const path = dir + "/e2e.bin";
    const header = new TextEncoder().encode(JSON.stringify({ path }));
    const content = new Uint8Array(256).map((_, i) => i);
    const body = new Uint8Array(header.length + 1 + content.length);
    body.set(header);
    body.set(content, header.length + 1);
    t.equal(await ipc.invoke("plugin:fs|write_file", body), null, "write answer");
    const back = await ipc.invoke("plugin:fs|read_file", { path });
    if (!(back instanceof ArrayBuffer)) throw "read_file did not answer an ArrayBuffer";
    t.equal(Array.from(new Uint8Array(back)), Array.from(content), "bytes read back");
    const outside = await t.rejection(
        ipc.invoke("plugin:fs|read_file", { path: dir + "/../secret.txt" }));
    if (!String(outside).includes("outside the allowed folders")) throw outside;
    return back.byteLength;
  });
}
await ipc.invoke("done", {});
)js";

TEST(HostCapability, GrantedWindowsOnlyAndRawBytes) {
  e2e::AppSpec spec;
  spec.windows = {e2e::window("main", "index.html?w=main"),
                  e2e::window("popout-n1", "index.html?w=popout-n1"),
                  e2e::window("main2", "index.html?w=main2")};
  spec.files["/index.html"] = e2e::page(kPage);
  // The expectations below follow from this capability: main and popout-n1 may call `plugin:`
  // commands and main2 may not. The dereference expects the build to succeed.
  spec.capability = *config::build_capability();
  // The page resolves the download folder and writes a file there, so HOME and the XDG config
  // folder point into a scratch folder, and its Downloads folder must exist before the run starts.
  const auto home = e2e::scratch_dir() / "home";
  std::filesystem::create_directories(home / "Downloads");
  spec.env = {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}};
  // Counts the windows whose pages have reached their last call, so that no window's checks are
  // cut short by an early exit.
  int done = 0;
  spec.commands = [&done](host::CommandMessage& m) {
    if (m.name == "echo") {
      // `echo` sends its JSON arguments back unchanged, so each window can see that its own
      // commands pass the check.
      m.resolver.resolve(std::get<host::Json>(m.payload));
      return true;
    }
    if (m.name == "done") {
      m.resolver.resolve(nullptr);
      // The third `done`, one from each window, ends the application with code 0.
      if (++done == 3) m.app->exit(0);
      return true;
    }
    // Returning false means this hook did not take the command. The `plugin:` commands are not
    // taken here.
    return false;
  };

  e2e::Outcome out = e2e::run_app(std::move(spec));
  EXPECT_FALSE(out.timed_out);
  // These are seven names: the own-command and plugin checks for each of the three windows, plus
  // the byte round trip that only main runs.
  out.expect_passed({"own command from main", "own command from popout-n1",
                     "own command from main2", "plugin allowed from main",
                     "plugin allowed from popout-n1", "plugin refused from main2",
                     "raw bytes both ways"});
  out.expect_no_failure();
  EXPECT_EQ(out.exit_code, 0);
}

}  // namespace
