// The stand-in local server shipped in the resource folder, started the way the shell starts it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "core/data_dir/database_check.hpp"
#include "core/server/child.hpp"
#include "core/server/launch.hpp"
#include "core/server/line_reader.hpp"
#include "core/server/stop.hpp"
#include "tests/integration/server/http_client.hpp"
#include "tests/integration/server/running_standin.hpp"
#include "tests/integration/server/support.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace {

using namespace std::chrono_literals;
using quorix_test::TempDir;

// The shipped resource folder comes from the build's QUORIX_RESOURCE_DIR.
const std::filesystem::path kResources = QUORIX_RESOURCE_DIR;

using quorix_test::RunningStandIn;

// The server is stopped before its data folder is copied, so the second launch reads exactly what
// the first run left in the database.
TEST(StandIn, HealthAnswersAStableServerIdKeptInARealDatabase) {
  std::string first_id;
  TempDir keep;
  {
    RunningStandIn server;
    const auto reply = server.request("GET", "/api/health");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto health = host::Json::parse(reply.body, nullptr, false);
    first_id = health.value("server_id", "");
    EXPECT_FALSE(first_id.empty());
    EXPECT_TRUE(core::verify_database_file(server.data_dir / "quorix.db"));
    core::stop_local_server(server.app);
    std::filesystem::copy(server.data_dir, keep / "data");
  }
  // The same data directory gives the same id after a restart (even after a SIGKILL).
  auto& app = quorix_test::lasting_fake_app(keep / "appdata", kResources);
  auto launched = core::start_local_server(app, keep / "data", "sqlite");
  ASSERT_TRUE(launched) << launched.error();
  app.state<core::ServerHandle>().keep(launched->child);
  ASSERT_TRUE(app.wait_for_events(1, 30s));
  const auto reply = quorix_test::http_request(launched->port, "GET", "/api/health");
  EXPECT_EQ(host::Json::parse(reply.body, nullptr, false).value("server_id", ""), first_id);
  core::stop_local_server(app);
}

TEST(StandIn, StoresAndListsANotesAttachments) {
  RunningStandIn server;
  // The explicit length of 12 keeps the embedded NUL and the 0xFF byte in the upload.
  const std::string bytes("binary\0data\xFF", 12);
  // The name decodes to "../evil.bin"; the stored name and the file on disk keep only "evil.bin".
  auto stored = server.request("POST", "/api/notes/note-1/attachments?name=..%2Fevil.bin", bytes);
  ASSERT_EQ(stored.status, 201) << stored.body;
  const auto created = host::Json::parse(stored.body, nullptr, false);
  EXPECT_EQ(created.value("name", ""), "evil.bin");
  EXPECT_EQ(created.value("size", 0), 12);
  ASSERT_EQ(server.request("POST", "/api/notes/note-1/attachments?name=b.txt", "second").status,
            201);

  const auto listed = server.request("GET", "/api/notes/note-1/attachments");
  ASSERT_EQ(listed.status, 200);
  const auto list = host::Json::parse(listed.body, nullptr, false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].value("id", ""), created.value("id", ""));
  EXPECT_EQ(list[1].value("name", ""), "b.txt");
  EXPECT_EQ(server.request("GET", "/api/notes/other/attachments").body, "[]");

  // The file lies below the data directory, under the note's folder.
  const auto file =
      server.data_dir / "attachments" / "note-1" / (created.value("id", "") + "-evil.bin");
  EXPECT_EQ(quorix_test::read_file(file), bytes);

  // An encoded "../" in the note id is refused with 400 rather than read from outside the
  // attachments folder.
  EXPECT_EQ(server.request("GET", "/api/notes/..%2F..%2Fetc/attachments").status, 400);
  EXPECT_EQ(server.request("GET", "/api/unknown").status, 404);
}

// Reads the helper's lines until the server's pid and ready line were both seen.
pid_t wait_for_helper_server(int fd) {
  pid_t server = -1;
  bool ready = false;
  core::LineSplitter splitter([&](std::string_view line) {
    // The prefix "helper server pid " is 18 characters long, so the number starts at offset 18.
    if (line.starts_with("helper server pid ")) server = std::stoi(std::string(line.substr(18)));
    if (line.find("listening on") != std::string_view::npos) ready = true;
  });
  char buffer[4096];
  while (server < 0 || !ready) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // End of file or a read error stops waiting. The result is -1 unless the ready line was seen,
    // and stays -1 if the pid line never came.
    if (n <= 0) break;
    splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return ready ? server : -1;
}

// The helper launches the server the way the shell does and is then killed with SIGKILL, so it
// runs no shutdown code. The server must still exit within 10 seconds on its own. The helper is
// reaped and both of its pipes closed first.
TEST(StandIn, ServerEndsWhenTheShellIsKilled) {
  TempDir dir;
  auto helper = core::spawn_piped(
      QUORIX_BINARY_DIR "/tests/integration/server/server_launch_helper",
      {(dir / "appdata").string(), kResources.string(), (dir / "data").string()}, {});
  ASSERT_TRUE(helper) << helper.error();
  const pid_t server = wait_for_helper_server(helper->stdout_fd);
  ASSERT_GT(server, 0);
  ASSERT_FALSE(quorix_test::process_gone(server));

  ::kill(helper->child.pid, SIGKILL);
  ::waitpid(helper->child.pid, nullptr, 0);
  ::close(helper->stdout_fd);
  ::close(helper->stderr_fd);
  EXPECT_TRUE(quorix_test::wait_until_gone(server, 10s));
}

}  // namespace
