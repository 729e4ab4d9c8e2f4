// Desktop notifications reach a real notification service on the test's own session bus (a
// separate process that owns org.freedesktop.Notifications), with their title and body. Before
// the service runs, the permission reads "denied" and sending fails with the reason.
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

constexpr const char* kPage = R"js(
const P = (name, args) => ipc.invoke("plugin:" + name, args || {});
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
t.finish();
)js";

std::vector<Json> lines_of(const std::filesystem::path& file) {
  std::vector<Json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line, nullptr, false));
  return lines;
}

TEST(Notifications, ReachTheDesktopService) {
  ASSERT_FALSE(desk::start_private_session_bus().empty()) << "no private session bus";
  const auto log = e2e::scratch_dir() / "notifications.jsonl";
  std::unique_ptr<desk::Child> service;
  e2e::AppSpec spec;
  spec.files["/index.html"] = e2e::page(kPage);
  spec.capability = *config::build_capability();
  spec.commands = [&](host::CommandMessage& m) {
    if (m.name != "start_service") return false;
    service = std::make_unique<desk::Child>(
        std::vector<std::string>{QUORIX_NOTIFICATION_SERVICE, log.string()});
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
                     "notify and show reach the service"});
  EXPECT_EQ(lines_of(log),
            (std::vector<Json>{
                Json{{"ready", true}},
                Json{{"app", "E2E"}, {"body", "Saved to the note"}, {"icon", ""}, {"summary", "会议录音"}},
                Json{{"app", "E2E"}, {"body", ""}, {"icon", ""}, {"summary", "Second"}}}));
}

}  // namespace
