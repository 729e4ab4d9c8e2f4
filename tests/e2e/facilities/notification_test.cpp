// Desktop notifications reach a real notification service on the test's own session bus (a
// separate process that owns org.freedesktop.Notifications), with their title and body. Before
// the service runs, the permission reads "denied" and sending fails with the reason. What is
// shown is listed until it is closed (by the page or by the service); a button click reaches the
// page that listens for it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "config/capability.hpp"
#include "desktop.hpp"
#include "tests/e2e/support/harness.hpp"

namespace {

using host::Json;
namespace desk = e2e_facilities;

// The checks run in order against one service process. The first two run before start_service,
// while nothing owns the name, and the rest run after it. So the log holds only what was sent once
// the service was ready, and nothing from a refused call.
constexpr const char* kPage = R"js(
const state = async () => [await P("notification|permission_state"),
                           await P("notification|is_permission_granted"),
                           await P("notification|request_permission")];
await t.check("no service: denied", async () => t.equal(await state(), ["denied", false, "denied"]));
await t.check("no service: sending fails", async () => {
  const error = await t.rejection(P("notification|notify", { options: { title: "x" } }));
  if (!String(error).includes("no notification service on the session bus")) throw error;
  return error;
});
await ipc.invoke("start_service", {});
await t.check("service: granted", async () => t.equal(await state(), ["granted", true, "granted"]));
await t.check("notify and show reach the service", async () => {
  t.equal(await P("notification|notify", { options: { title: "会议录音", body: "Saved to the note" } }), null);
  t.equal(await P("notification|show", { options: { title: "Second" } }), null);
  const missing = await t.rejection(P("notification|notify", { options: { body: "no title" } }));
  if (!String(missing).includes("needs a title")) throw missing;
  const wrong = await t.rejection(P("notification|notify", { options: { title: 7 } }));
  if (!String(wrong).includes("invalid args `options.title`")) throw wrong;
});
const ids = async () => (await P("notification|get_active")).map((n) => n.id);
await t.check("shown notifications are listed until closed", async () => {
  t.equal(await P("notification|check_permissions"), { display: "granted" });
  await P("notification|batch", { notifications: [{ id: 7, title: "Seven" }, { id: 8, title: "Eight", body: "b" },
                                                   { id: 9, title: "expire" }] });
  const active = await P("notification|get_active");
  t.equal(active.filter((n) => n.id === 8), [{ body: "b", id: 8, title: "Eight" }], "listed");
  await until("the service closed its own", ids, (list) => !list.includes(9));
  await P("notification|notify", { options: { id: 7, title: "Seven again" } });  // replaces 7
  t.equal(await P("notification|cancel", { notifications: [7] }), null);
  t.equal(await P("notification|remove_active", { notifications: [{ id: 8 }] }), null);
  t.equal(await ids(), [1, 2], "those sent without an id of their own");
  t.equal(await P("notification|get_pending"), []);
});
await t.check("a button click reaches the listening page", async () => {
  let clicked = null;
  const handler = ipc.listen("notification://action-performed", (e) => { clicked = e.payload; });
  t.equal(await P("notification|register_listener", { event: "actionPerformed", handler }), handler);
  t.equal(await P("notification|register_action_types", { types: [{ id: "meeting",
    actions: [{ id: "open", title: "Open the note" }, { id: "later", title: "Later" }] }] }), null);
  await P("notification|notify", { options: { id: 20, title: "Recording saved", actionTypeId: "meeting" } });
  await until("the click", () => clicked, (c) => c !== null);
  t.equal(clicked, { actionId: "open", actionTypeId: "meeting",
                     notification: { body: "", id: 20, title: "Recording saved" } });
});
await t.check("what the notification plug-in refuses, and why", async () => {
  const refused = [
    ["notification|create_channel", { id: "c" }, "not available on Linux"],
    ["notification|delete_channel", { id: "c" }, "not available on Linux"],
    ["notification|list_channels", {}, "not available on Linux"],
    ["notification|notify", { options: { title: "Later", schedule: { at: 1 } } }, "a schedule is not available on Linux"],
    ["notification|notify", { options: { title: "x", actionTypeId: "nope" } }, "no action type `nope`"],
    ["notification|notify", { options: { title: "x", id: "7" } }, "`id` must be a whole number"],
    ["notification|batch", { notifications: [{ title: "ok" }, { body: "no title" }] }, "needs a title"],
    ["notification|cancel", { notifications: ["7"] }, "each notification is an id or {id}"],
    ["notification|register_listener", { event: "clicked", handler: 1 }, "sends actionPerformed"],
    ["notification|register_action_types", { types: [{ id: "t", actions: [{ id: "a" }] }] }, "an action is {id, title}"],
  ];
  for (const [command, args, text] of refused) {
    const error = await t.rejection(P(command, args));
    if (!String(error).includes(text)) throw command + ": " + error;
  }
});
t.finish();
)js";

// Reads the log as one JSON value per line. Parsing with exceptions off turns a malformed line
// into a discarded value instead of throwing. A file that does not exist yet gives an empty
// vector.
std::vector<Json> lines_of(const std::filesystem::path& file) {
  std::vector<Json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    lines.push_back(Json::parse(line, nullptr, false));
  return lines;
}

TEST(Notifications, ReachTheDesktopService) {
  // A private session bus lets the service own the notification name with no other owner present.
  // An empty result means the bus did not start.
  ASSERT_FALSE(desk::start_private_session_bus().empty()) << "no private session bus";
  const auto log = e2e::scratch_dir() / "notifications.jsonl";
  std::unique_ptr<desk::Child> service;
  e2e::AppSpec spec;
  spec.files["/index.html"] = desk::facility_page(kPage);
  spec.capability = *config::build_capability();
  // Only start_service is handled here; any other name returns false, leaving it unhandled by this
  // callback.
  spec.commands = [&](host::CommandMessage& m) {
    if (m.name != "start_service") return false;
    // The child is kept outside the handler so the service keeps running for the rest of the test.
    // Its one argument is the log path, as the service's main requires.
    service = std::make_unique<desk::Child>(
        std::vector<std::string>{QUORIX_NOTIFICATION_SERVICE, log.string()});
    // Resolves the page's call only once the log has a line, and the service writes its first line
    // once it owns the name. It polls at most 100 times, 50 ms apart, so after about 5 s it
    // resolves anyway and the checks that follow show the failure.
    std::thread([&log, resolver = m.resolver] {
      for (int i = 0; i < 100 && lines_of(log).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      resolver.resolve(nullptr);
    }).detach();
    return true;
  };

  e2e::Outcome out = e2e::run_app(std::move(spec));
  EXPECT_FALSE(out.timed_out);
  out.expect_no_failure();
  out.expect_passed({"no service: denied", "no service: sending fails", "service: granted",
                     "notify and show reach the service",
                     "shown notifications are listed until closed",
                     "a button click reaches the listening page",
                     "what the notification plug-in refuses, and why"});
  // This is the line the service writes for a notification sent by the app: app name E2E, an empty
  // icon, and an empty body when the page gave none.
  auto note = [](const char* summary, const char* body = "") {
    return Json{{"app", "E2E"}, {"body", body}, {"icon", ""}, {"summary", summary}};
  };
  Json replacing = note("Seven again");
  // The service numbered notifications 1 to 5 as they came: two from the notify and show check,
  // then Seven, Eight and expire. So page id 7 went out as 3, and its replacement carries replaces
  // 3.
  replacing["replaces"] = 3;
  Json with_buttons = note("Recording saved");
  // These are the flat key and label pairs of action type meeting. The service clicks open, the
  // first key, and the page checks that actionId.
  with_buttons["actions"] = {"open", "Open the note", "later", "Later"};
  // Nothing refused, and nothing sent before the service started, reaches the log. The expire line
  // has no closed line because the service closed it itself, while cancel and remove_active close
  // 3 and 4 through CloseNotification.
  EXPECT_EQ(lines_of(log),
            (std::vector<Json>{Json{{"ready", true}}, note("会议录音", "Saved to the note"),
                               note("Second"), note("Seven"), note("Eight", "b"), note("expire"),
                               replacing, Json{{"closed", 3}}, Json{{"closed", 4}}, with_buttons}));
}

}  // namespace
