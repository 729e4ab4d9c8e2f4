// The shipped executable under Xvfb: it starts the stand-in server, window "main" learns the
// server's address, and the page reaches the server there. Killing the shell ends the server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <regex>

#include "tests/e2e/support/display.hpp"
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

// One cache folder for every instance of this process: without a session bus the accessibility
// bus is found through the display, and the first instance leaves it with a socket in its cache.
const fs::path& shared_cache() {
  static const quorix_test::TempDir cache;
  return cache.path();
}

// The shipped executable with its own data home, its standard output in a file and the page
// inspector on a port.
class ShippedApp {
 public:
  ShippedApp(const fs::path& home, int inspector_port) : out_(home / "stdout.txt") {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, STDOUT_FILENO);
      ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      ::setenv("XDG_CACHE_HOME", shared_cache().c_str(), 1);
      ::setenv("GSK_RENDERER", "cairo", 1);
      ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER",
               ("127.0.0.1:" + std::to_string(inspector_port)).c_str(), 1);
      ::unsetenv("QUORIX_STORAGE_MODE");
      const std::string exe = std::string(QUORIX_RESOURCE_DIR) + "/quorix-desktop";
      ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~ShippedApp() { kill(); }
  pid_t pid() const { return pid_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Sends a signal and waits for the process to end; its exit code (128 + the signal when a
  // signal ended it), or -1 when it is still running after the timeout.
  int signal_and_wait(int signal, std::chrono::milliseconds timeout) {
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  // The port of the server's ready line echoed by the shell, waiting up to 30 seconds.
  int wait_for_server_port() const {
    static const std::regex ready(R"(\[quorix-server\] .*listening on http://127\.0\.0\.1:(\d+))");
    for (int i = 0; i < 300; ++i) {
      std::smatch match;
      const std::string text = quorix_test::read_file(out_);
      if (std::regex_search(text, match, ready)) return std::stoi(match[1]);
      std::this_thread::sleep_for(100ms);
    }
    return -1;
  }
  std::string output() const { return quorix_test::read_file(out_); }

 private:
  fs::path out_;
  pid_t pid_ = -1;
};

// The shell's child running node (the server), or -1.
pid_t server_pid_of(pid_t shell) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = quorix_test::read_file(entry.path() / "stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == shell && stat.substr(open + 1, close - open - 1) == "node")
      return std::stoi(name);
  }
  return -1;
}

// Waits in the page for the address the shell announced, then fetches the health check there.
constexpr const char* kPageCheck = R"JS((async () => {
  for (let i = 0; i < 200 && !window.__QUORIX_API_BASE__; i++) await new Promise(r => setTimeout(r, 50));
  const base = window.__QUORIX_API_BASE__ ?? null;
  const health = base ? await (await fetch(base + '/api/health')).json() : null;
  return { base, health, failed: window.__QUORIX_SIDECAR_FAILED__ ?? null };
})())JS";

TEST(ShippedServer, PageLearnsTheAddressAndReachesTheServer) {
  e2e::ensure_display();
  quorix_test::TempDir home;
  const int inspector_port = 39700 + ::getpid() % 200;
  ShippedApp app(home.path(), inspector_port);

  const int port = app.wait_for_server_port();
  ASSERT_GT(port, 0) << app.output();
  const auto direct =
      quorix_test::http_request(static_cast<std::uint16_t>(port), "GET", "/api/health");
  ASSERT_EQ(direct.status, 200);
  const std::string server_id =
      host::Json::parse(direct.body, nullptr, false).value("server_id", "");
  ASSERT_FALSE(server_id.empty());

  const std::string shell_quoted_check =
      "'" + std::regex_replace(kPageCheck, std::regex("'"), "'\\''") + "'";
  const std::string answer = run_output(
      "node --no-warnings --experimental-websocket " INSPECT_PAGE_SCRIPT " " +
      std::to_string(inspector_port) + " quorix://localhost/index.html " + shell_quoted_check);
  const auto seen = host::Json::parse(answer, nullptr, false);
  ASSERT_TRUE(seen.is_object()) << answer;
  EXPECT_EQ(seen["base"], host::Json("http://127.0.0.1:" + std::to_string(port)));
  EXPECT_EQ(seen["health"].is_object() ? seen["health"].value("server_id", "") : "", server_id);
  EXPECT_TRUE(seen["failed"].is_null());

  // The server does not outlive a shell killed with SIGKILL.
  const pid_t server = server_pid_of(app.pid());
  ASSERT_GT(server, 0);
  app.kill();
  EXPECT_TRUE(quorix_test::wait_until_gone(server, 10s));
}

// The signals a desktop session or a terminal sends to end a program run the normal exit: the
// server is stopped and reaped by the shell itself, and the exit code is 0.
TEST(ShippedServer, EndingSignalsRunTheNormalExit) {
  e2e::ensure_display();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    quorix_test::TempDir home;
    ShippedApp app(home.path(), 39700 + ::getpid() % 200);
    ASSERT_GT(app.wait_for_server_port(), 0) << app.output();
    const pid_t server = server_pid_of(app.pid());
    ASSERT_GT(server, 0);

    EXPECT_EQ(app.signal_and_wait(signal, 10s), 0) << app.output();
    // Reaped before the shell ended: not left behind, not even as an orphan for a moment.
    EXPECT_TRUE(quorix_test::process_gone(server));
  }
}

}  // namespace
