// The shipped executable under Xvfb: the page asks for an auto migration, the application
// restarts by itself, runs its server on the copy, tells the page the outcome once, and the old
// folder is left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/data_dir/database_check.hpp"
#include "tests/e2e/support/display.hpp"
#include "tests/e2e/support/shipped_app.hpp"
#include "tests/integration/migration/support.hpp"
#include "tests/integration/server/http_client.hpp"
#include "tests/integration/server/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A process of this executable whose parent is this test (the restarted instance, which this
// test adopts as subreaper), or -1.
pid_t adopted_instance(pid_t not_this, int tries = 100) {
  for (int i = 0; i < tries; ++i) {
    for (pid_t child : quorix_test::own_children()) {
      if (child == not_this) continue;
      std::error_code gone;
      const auto exe = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", gone);
      if (!gone && exe.filename() == "quorix-desktop") return child;
    }
    std::this_thread::sleep_for(100ms);
  }
  return -1;
}

std::string health_id(int port) {
  const auto reply =
      quorix_test::http_request(static_cast<std::uint16_t>(port), "GET", "/api/health");
  return host::Json::parse(reply.body, nullptr, false).value("server_id", "");
}

// The headers of a request as the running instance's page makes it: with its launch's key.
std::string page_headers(e2e::ShippedApp& app) {
  const host::Json access = app.evaluate("window.__QUORIX_IPC__.invoke('get_server_access')");
  return "Host: 127.0.0.1\r\n" + quorix_test::key_header(access.value("secret", ""));
}

TEST(ShippedMigration, AutoMigrationRestartsOnTheCopyAndKeepsTheOldFolder) {
  e2e::ensure_display();
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  quorix_test::TempDir home;
  const fs::path old_dir = home / "data" / "com.quorix.desktop";
  const fs::path new_dir = home / "moved" / "here";
  const int inspector_port = 39900 + ::getpid() % 90;

  // The instances this test adopts are killed when it ends, after the first one (their servers
  // follow them).
  struct StopAdopted {
    pid_t first = -1;
    ~StopAdopted() {
      for (pid_t pid; (pid = adopted_instance(first, 1)) > 0;) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } stop_adopted;
  e2e::ShippedApp app(home.path(), inspector_port);
  const pid_t first = app.pid();
  stop_adopted.first = first;
  const int port = app.wait_for_server_port(1);
  ASSERT_GT(port, 0) << app.output();
  const std::string server_id = health_id(port);
  ASSERT_FALSE(server_id.empty());
  ASSERT_EQ(quorix_test::http_request(static_cast<std::uint16_t>(port), "POST",
                                      "/api/notes/n1/attachments?name=kept.txt", "kept bytes",
                                      page_headers(app))
                .status,
            201);

  // The request goes out a moment after the inspector has its answer: a quick migration may
  // restart the application before a reply to the inspector would leave it. (The command's own
  // answer is null; the restart below shows it was accepted.)
  const host::Json asked = app.evaluate(R"JS((async () => {
    const ipc = window.__QUORIX_IPC__;
    setTimeout(() => ipc.invoke("migrate_data_dir", { newDir: ")JS" +
                                        new_dir.string() +
                                        R"JS(", mode: "auto" }), 300);
    return typeof ipc.invoke;
  })())JS");
  ASSERT_EQ(asked, "function") << asked.dump();

  // The first instance ends by itself and a new one takes its place.
  const int code = app.wait_exit(30s);
  ASSERT_NE(code, -1) << app.output();
  EXPECT_EQ(code, 0);
  ASSERT_GT(adopted_instance(first), 0) << app.output();

  const int new_port = app.wait_for_server_port(2);
  ASSERT_GT(new_port, 0) << app.output();
  EXPECT_NE(app.output().find("[quorix-desktop] data_dir = " + new_dir.string()),
            std::string::npos);
  EXPECT_EQ(health_id(new_port), server_id);
  const auto listed = quorix_test::http_request(static_cast<std::uint16_t>(new_port), "GET",
                                                "/api/notes/n1/attachments", "", page_headers(app));
  EXPECT_NE(listed.body.find("kept.txt"), std::string::npos) << listed.body;

  const host::Json seen = app.evaluate(R"JS((async () => {
    const ipc = window.__QUORIX_IPC__;
    const first = await ipc.invoke("take_migrate_result");
    const again = await ipc.invoke("take_migrate_result");
    return { first, again, dir: await ipc.invoke("get_current_data_dir") };
  })())JS");
  ASSERT_TRUE(seen.is_object()) << seen.dump();
  EXPECT_EQ(seen["first"], "success");
  EXPECT_TRUE(seen["again"].is_null());
  EXPECT_EQ(seen["dir"], new_dir.string());

  // The old folder still holds everything; the copy is the same, plus the key file.
  EXPECT_TRUE(core::verify_database_file(old_dir / "quorix.db"));
  auto copy = quorix_test::folder_picture(new_dir);
  EXPECT_EQ(quorix_test::read_file(new_dir / "secrets.json"),
            quorix_test::read_file(old_dir / "secrets.json"));
  auto old_picture = quorix_test::folder_picture(old_dir);
  // Files of the shell itself that stay behind in the application data directory.
  for (const char* own : {"prefs.json", "secrets.json"}) {
    old_picture.erase(own);
    copy.erase(own);
  }
  EXPECT_EQ(copy, old_picture);
}

}  // namespace
