// The shipped executable under Xvfb: the page asks for an auto migration, the application
// restarts by itself, runs its server on the copy, tells the page the outcome once, and the old
// folder is left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <regex>

#include "core/data_dir/database_check.hpp"
#include "tests/e2e/support/display.hpp"
#include "tests/integration/migration/support.hpp"
#include "tests/integration/server/http_client.hpp"
#include "tests/integration/server/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string run_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

// Evaluates an expression in the page of the instance that serves the inspector on the port.
host::Json in_page(int inspector_port, const std::string& expression) {
  const std::string quoted = "'" + std::regex_replace(expression, std::regex("'"), "'\\''") + "'";
  const std::string answer =
      run_output("node --no-warnings --experimental-websocket " INSPECT_PAGE_SCRIPT " " +
                 std::to_string(inspector_port) + " quorix://localhost/index.html " + quoted);
  return host::Json::parse(answer, nullptr, false);
}

// The n-th port the shell echoed from a server's ready line (1 for the first), waiting up to 30 s.
int wait_for_server_port(const fs::path& out, std::size_t n) {
  static const std::regex ready(R"(\[quorix-server\] .*listening on http://127\.0\.0\.1:(\d+))");
  for (int i = 0; i < 300; ++i) {
    const std::string text = quorix_test::read_file(out);
    std::vector<int> ports;
    for (std::sregex_iterator it(text.begin(), text.end(), ready), end; it != end; ++it)
      ports.push_back(std::stoi((*it)[1]));
    if (ports.size() >= n) return ports[n - 1];
    std::this_thread::sleep_for(100ms);
  }
  return -1;
}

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

TEST(ShippedMigration, AutoMigrationRestartsOnTheCopyAndKeepsTheOldFolder) {
  e2e::ensure_display();
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  quorix_test::TempDir home;
  const fs::path out = home / "stdout.txt";
  const fs::path old_dir = home / "data" / "com.quorix.desktop";
  const fs::path new_dir = home / "moved" / "here";
  const int inspector_port = 39900 + ::getpid() % 90;

  const pid_t first = ::fork();
  if (first == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("GSK_RENDERER", "cairo", 1);
    ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER",
             ("127.0.0.1:" + std::to_string(inspector_port)).c_str(), 1);
    ::unsetenv("QUORIX_STORAGE_MODE");
    const std::string exe = std::string(QUORIX_RESOURCE_DIR) + "/quorix-desktop";
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Whichever instances still run when the test ends are killed, the adopted one included
  // (their servers follow them).
  struct Cleanup {
    pid_t first;
    pid_t started;
    ~Cleanup() {
      if (first > 0) {
        ::kill(first, SIGKILL);
        ::waitpid(first, nullptr, 0);
      }
      for (pid_t pid; (pid = adopted_instance(started, 1)) > 0;) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } cleanup{first, first};
  const int port = wait_for_server_port(out, 1);
  ASSERT_GT(port, 0) << quorix_test::read_file(out);
  const std::string server_id = health_id(port);
  ASSERT_FALSE(server_id.empty());
  ASSERT_EQ(quorix_test::http_request(static_cast<std::uint16_t>(port), "POST",
                                      "/api/notes/n1/attachments?name=kept.txt", "kept bytes")
                .status,
            201);

  // The request goes out a moment after the inspector has its answer: a quick migration may
  // restart the application before a reply to the inspector would leave it. (The command's own
  // answer is null; the restart below shows it was accepted.)
  const host::Json asked = in_page(inspector_port, R"JS((async () => {
    const ipc = window.__QUORIX_IPC__;
    setTimeout(() => ipc.invoke("migrate_data_dir", { newDir: ")JS" +
                                                       new_dir.string() +
                                                       R"JS(", mode: "auto" }), 300);
    return typeof ipc.invoke;
  })())JS");
  ASSERT_EQ(asked, "function") << asked.dump();

  // The first instance ends by itself and a new one takes its place.
  int status = -1;
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {
    ended = ::waitpid(first, &status, WNOHANG) == first;
    if (!ended) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(ended) << quorix_test::read_file(out);
  cleanup.first = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GT(adopted_instance(first), 0) << quorix_test::read_file(out);

  const int new_port = wait_for_server_port(out, 2);
  ASSERT_GT(new_port, 0) << quorix_test::read_file(out);
  EXPECT_NE(quorix_test::read_file(out).find("[quorix-desktop] data_dir = " + new_dir.string()),
            std::string::npos);
  EXPECT_EQ(health_id(new_port), server_id);
  const auto listed = quorix_test::http_request(static_cast<std::uint16_t>(new_port), "GET",
                                                "/api/notes/n1/attachments");
  EXPECT_NE(listed.body.find("kept.txt"), std::string::npos) << listed.body;

  const host::Json seen = in_page(inspector_port, R"JS((async () => {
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
