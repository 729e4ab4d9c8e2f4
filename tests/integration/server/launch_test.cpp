// Launching real node children: environment and key, port choice, early exit, late readiness,
// stop.
#include "core/server/launch.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include "core/server/access.hpp"
#include "core/server/port.hpp"
#include "core/server/scripts.hpp"
#include "core/server/stop.hpp"
#include "tests/integration/server/support.hpp"
#include "tests/unit/support/expected.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace {

using quorix_test::error_of;
using namespace std::chrono_literals;
using quorix_test::FakeApp;
using quorix_test::ScopedEnv;
using quorix_test::TempDir;

// A listening socket on 127.0.0.1 that holds a port for the test's duration.
class HeldPort {
 public:
  // The port counts as held only when both bind and listen succeed; if the socket call itself
  // fails, fd_ is -1, bind fails, and held() reports false rather than the constructor throwing.
  explicit HeldPort(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Closed connections of earlier tests may linger in TIME_WAIT on the port.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 1) == 0;
  }
  // Closing the socket frees the port, so the tests keep HeldPort objects in scope, or in vectors
  // of unique_ptr, for exactly as long as the port must stay busy.
  ~HeldPort() { ::close(fd_); }
  bool held() const { return held_; }

 private:
  int fd_;
  // Starts false and is set only by the constructor's bind-and-listen result.
  bool held_ = false;
};

// Each test gets a fresh temporary folder with "appdata" and "data" inside it. QUORIX_NODE_JITLESS
// and QUORIX_PORT are scoped to no value, so settings from the environment that runs the tests do
// not change the child's flags or port.
class Launch : public testing::Test {
 protected:
  TempDir dir;
  // These members depend on dir, which is declared first and so is built before they are computed
  // from it.
  std::filesystem::path app_dir = dir / "appdata";
  std::filesystem::path data_dir = dir / "data";
  ScopedEnv no_jitless{"QUORIX_NODE_JITLESS", std::nullopt};
  ScopedEnv no_port{"QUORIX_PORT", std::nullopt};

  void SetUp() override {
    std::filesystem::create_directories(app_dir);
    std::filesystem::create_directories(data_dir);
  }
  // Builds a resource folder that holds server_js as the server script. Passing with_main=false
  // gives an app without a main window, which the window-less test relies on.
  FakeApp& app_with(std::string_view server_js, bool with_main = true) {
    return quorix_test::lasting_fake_app(app_dir, quorix_test::make_resource_dir(dir, server_js),
                                         with_main);
  }
  // Starts the server, keeps it in the app's handle, and stops it when the test ends.
  std::expected<core::LaunchedServer, std::string> start(FakeApp& app, std::string_view kind,
                                                         std::chrono::seconds deadline = 45s) {
    // The deadline is how long the launch waits for the child to confirm it is ready before it
    // reports failure to the page. The late-readiness test shortens it to 1s to force that
    // failure.
    auto launched = core::start_local_server(app, data_dir, kind, {deadline});
    if (launched) {
      // Keeping the child in ServerHandle is what lets stop_local_server find it. started_ records
      // the app so TearDown still stops the child when an assertion ends the test early.
      app.state<core::ServerHandle>().keep(launched->child);
      started_.push_back(&app);
    }
    return launched;
  }
  // An app that a test already stopped is stopped again here; the last test shows a second stop
  // does nothing.
  void TearDown() override {
    for (auto* app : started_) core::stop_local_server(*app);
  }

 private:
  std::vector<FakeApp*> started_;
};

// The stored key has spaces around it and is in upper case, yet the child must get it in lower
// case. The file must also stay byte for byte as written. The two inherited variables must be
// replaced by the launch's own values.
TEST_F(Launch, ChildGetsItsVariablesTheStoredKeyAndTheLaunchSecret) {
  const std::string key(64, 'c');
  quorix_test::write_file(app_dir / "secrets.json",
                          R"({"encryption_key":"  )" + std::string(64, 'C') + R"( "})");
  ScopedEnv inherited_ffmpeg("QUORIX_FFMPEG_PATH", "/inherited/ffmpeg");
  ScopedEnv inherited_deploy("QUORIX_DEPLOY", "something-else");
  ScopedEnv jitless("QUORIX_NODE_JITLESS", "1");
  auto& app = app_with(quorix_test::kEnvDumpServer);

  auto launched = start(app, "icloud-files");
  ASSERT_TRUE(launched) << launched.error();
  // The env-dump server writes child.json in the data folder; is_discarded() means the file never
  // parsed as JSON.
  const auto seen = quorix_test::wait_for_json(data_dir / "child.json");
  ASSERT_FALSE(seen.is_discarded());

  const auto resources = dir / "resources";
  const auto ffmpeg = (resources / "ffmpeg" / "ffmpeg").string();
  const std::pair<const char*, std::string> expected[] = {
      {"QUORIX_PORT", std::to_string(launched->port)},
      {"QUORIX_DATA_DIR", data_dir.string()},
      {"QUORIX_DESKTOP_MODE", "1"},
      {"QUORIX_DEPLOYMENT_MODE", "local"},
      {"QUORIX_FFMPEG_PATH", ffmpeg},
      {"QUORIX_STORAGE_MODE", "icloud-files"},
      {"QUORIX_DEPLOY", "desktop-mac"},
      {"ENCRYPTION_KEY", key},
      {"QUORIX_PARENT_PID", std::to_string(::getpid())},
      {"QUORIX_LAUNCH_SECRET", launched->secret},
  };
  // The launch secret must be exactly 64 hexadecimal digits, all in lower case.
  EXPECT_TRUE(std::ranges::all_of(launched->secret,
                                  [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
  EXPECT_EQ(launched->secret.size(), 64u);
  for (const auto& [name, value] : expected)
    EXPECT_EQ(seen["env"].value(name, "(unset)"), value) << name;
  // QUORIX_NODE_JITLESS=1 turns into node's --jitless option rather than being passed on as a
  // variable.
  EXPECT_EQ(seen["execArgv"], host::Json::array({"--jitless"}));
  EXPECT_EQ(seen["argv"].back(), (resources / "server" / "quorix-server.js").string());
  // The launch also sets the bundled ffmpeg path in this process's own environment.
  EXPECT_EQ(std::string(std::getenv("QUORIX_FFMPEG_PATH")), ffmpeg);  // the shell's own, too
  EXPECT_EQ(quorix_test::read_file(app_dir / "secrets.json"),
            R"({"encryption_key":"  )" + std::string(64, 'C') + R"( "})");

  // The page learns the address, the old failure flag is cleared, "server-ready" carries the port.
  auto* main = app.main_window();
  // The page's first event is "server-ready" carrying the port. The first two scripts are the API
  // base and the clearing of the old failure flag, in that order.
  ASSERT_TRUE(app.wait_for_events(1, 15s));
  EXPECT_EQ(app.events()[0].name, "server-ready");
  EXPECT_EQ(app.events()[0].payload, host::Json(launched->port));
  const auto scripts = main->scripts();
  ASSERT_GE(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], core::api_base_script(launched->port));
  EXPECT_EQ(scripts[1], core::sidecar_cleared_script());
}

// The encryption key lasts across launches; the launch secret is new at each one, lives in memory
// only (no file of the application or data folder holds it), and is what the page is given.
TEST_F(Launch, TwoLaunchesPassTheSameNewKeyAndEachItsOwnSecret) {
  auto& app = app_with(quorix_test::kEnvDumpServer);
  auto launched = start(app, "sqlite");
  ASSERT_TRUE(launched);
  // keep_launched_server publishes the base address and secret through ServerAccess, the answer
  // checked next.
  core::keep_launched_server(app, *launched);
  const auto first = quorix_test::wait_for_json(data_dir / "child.json");
  EXPECT_EQ(app.state<core::ServerAccess>().answer(),
            (host::Json{{"base", "http://127.0.0.1:" + std::to_string(launched->port)},
                        {"secret", launched->secret}}));
  core::stop_local_server(app);
  std::filesystem::remove(data_dir / "child.json");
  auto again = start(app, "sqlite");
  ASSERT_TRUE(again);
  core::keep_launched_server(app, *again);
  const auto second = quorix_test::wait_for_json(data_dir / "child.json");
  EXPECT_NE(again->secret, launched->secret);
  EXPECT_EQ(second["env"].value("QUORIX_LAUNCH_SECRET", ""), again->secret);
  EXPECT_EQ(app.state<core::ServerAccess>().answer()->value("secret", ""), again->secret);
  // Only child.json may hold the secret, because the dump server writes the whole environment into
  // it. Every other file under the test folder is searched for the secret's first 32 characters.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file() || entry.path().filename() == "child.json") continue;
    EXPECT_EQ(quorix_test::read_file(entry.path()).find(again->secret.substr(0, 32)),
              std::string::npos)
        << entry.path();
  }
  // The key is made once, kept in secrets.json exactly as passed, and is the same at both
  // launches.
  const std::string key = first["env"].value("ENCRYPTION_KEY", "");
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(second["env"].value("ENCRYPTION_KEY", ""), key);
  EXPECT_EQ(quorix_test::read_file(app_dir / "secrets.json"),
            R"({"encryption_key":")" + key + R"("})");
}

// With the preferred port held, the server moves to a later port in the range. The child's
// QUORIX_PORT and the page's API base follow that real port, while preferred_server_port still
// gives the range's first port.
TEST_F(Launch, BusyPreferredPortMovesTheServerButNotTheAnswer) {
  HeldPort held(core::kFirstServerPort);
  ASSERT_TRUE(held.held()) << "port 38080 is in use by another program";
  auto& app = app_with(quorix_test::kEnvDumpServer);
  auto launched = start(app, "sqlite");
  ASSERT_TRUE(launched) << launched.error();
  EXPECT_GT(launched->port, core::kFirstServerPort);
  EXPECT_LE(launched->port, core::kLastServerPort);
  const auto seen = quorix_test::wait_for_json(data_dir / "child.json");
  EXPECT_EQ(seen["env"].value("QUORIX_PORT", ""), std::to_string(launched->port));
  EXPECT_EQ(app.main_window()->scripts().at(0), core::api_base_script(launched->port));
  EXPECT_EQ(core::preferred_server_port(), core::kFirstServerPort);
}

// Worked cases: with nothing held, 38080 is picked. With 38080 and 38082 held, the gap at 38081
// wins. With every port but the last held, 38099 shows the range's end is inclusive. value_or(0)
// makes a failed pick fail the comparison.
TEST(ServerPort, TheFirstFreePortOfTheRangeIsPicked) {
  struct Case {
    std::vector<std::uint16_t> held;
    std::uint16_t expected;
  };
  std::vector<std::uint16_t> all_but_last;
  for (unsigned port = core::kFirstServerPort; port < core::kLastServerPort; ++port) {
    all_but_last.push_back(static_cast<std::uint16_t>(port));
  }
  const Case cases[] = {
      {{}, 38080},
      {{38080, 38082}, 38081},
      {all_but_last, 38099},  // the range's last port is still in it
  };
  for (const Case& c : cases) {
    // This vector is declared inside the loop, so each case's ports are freed before the next case
    // starts.
    std::vector<std::unique_ptr<HeldPort>> held;
    for (std::uint16_t port : c.held) {
      held.push_back(std::make_unique<HeldPort>(port));
      ASSERT_TRUE(held.back()->held()) << "port " << port << " is in use by another program";
    }
    EXPECT_EQ(core::pick_server_port().value_or(0), c.expected) << c.held.size() << " held";
  }
}

// Every port from first to last, inclusive, is held. The launch must fail with the range-naming
// error, start no child process, send the page no scripts, and leave ServerAccess answering with
// an error.
TEST_F(Launch, AllPortsBusyStartsNoChild) {
  std::vector<std::unique_ptr<HeldPort>> held;
  for (unsigned port = core::kFirstServerPort; port <= core::kLastServerPort; ++port) {
    held.push_back(std::make_unique<HeldPort>(static_cast<std::uint16_t>(port)));
  }
  auto& app = app_with(quorix_test::kEnvDumpServer);
  auto launched = start(app, "sqlite");
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "端口 38080-38099 全部被占用,拒绝启动(不回退到已知被占用的端口)");
  EXPECT_TRUE(quorix_test::own_children().empty());
  EXPECT_TRUE(app.main_window()->scripts().empty());
  // The page is given no address at all.
  EXPECT_EQ(app.state<core::ServerAccess>().answer(),
            std::unexpected(std::string("the local server did not start in this launch")));
}

// The bundled "node" is a shell script that sets BUNDLED_NODE=yes and then runs the node found on
// PATH. Seeing that variable in child.json proves the bundled runtime ran.
TEST_F(Launch, BundledNodeIsPreferredAndAMissingRuntimeIsAnError) {
  // A bundled runtime that marks its children, so the test can tell which node ran.
  const auto resources = quorix_test::make_resource_dir(dir, quorix_test::kEnvDumpServer);
  const auto node = resources / "node" / "node";
  quorix_test::write_file(node, "#!/bin/sh\nexport BUNDLED_NODE=yes\nexec node \"$@\"\n");
  // Read, write and execute for the owner, so the script can be started.
  std::filesystem::permissions(node, std::filesystem::perms::owner_all);
  auto& app = quorix_test::lasting_fake_app(app_dir, resources);
  ASSERT_TRUE(start(app, "sqlite"));
  EXPECT_EQ(quorix_test::wait_for_json(data_dir / "child.json")["env"].value("BUNDLED_NODE", ""),
            "yes");

  TempDir empty_path, other;
  // PATH now points to an empty folder, and this resource folder has no bundled node, so no
  // runtime can be found and spawning fails with ENOENT's message.
  ScopedEnv path("PATH", empty_path.path().string());
  auto& bare = quorix_test::lasting_fake_app(
      app_dir, quorix_test::make_resource_dir(other, quorix_test::kEnvDumpServer));
  auto launched = start(bare, "sqlite");
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "Failed to spawn server: No such file or directory");
}

// An empty application data folder or an empty resource folder each ends the launch with its own
// error.
TEST_F(Launch, UnresolvableFoldersAreErrors) {
  auto& no_data = quorix_test::lasting_fake_app("", dir / "resources");
  EXPECT_EQ(error_of(start(no_data, "sqlite")), "app_data_dir: no home directory");
  auto& no_resources = quorix_test::lasting_fake_app(app_dir, "");
  EXPECT_EQ(error_of(start(no_resources, "sqlite")), "resource_dir: no resource directory");
  // secrets.json exists after the launch without a resource folder, so the key is made before the
  // resource folder is resolved.
  EXPECT_TRUE(std::filesystem::exists(app_dir / "secrets.json"));  // the key is already made
}

// The child exits with code 3 at once. The failure script must appear within 20s, well before the
// default 45s deadline, so an exit is reported without waiting for the deadline.
TEST_F(Launch, ChildThatExitsAtOnceIsReportedLongBeforeTheDeadline) {
  auto& app = app_with("process.exit(3);\n");
  const auto start_time = std::chrono::steady_clock::now();
  ASSERT_TRUE(start(app, "sqlite"));
  ASSERT_TRUE(app.main_window()->wait_for_script("内置服务器进程已提前退出", 20s));
  EXPECT_LT(std::chrono::steady_clock::now() - start_time, 20s);
  EXPECT_EQ(app.main_window()->scripts().back(),
            core::sidecar_failed_script("内置服务器进程已提前退出"));
}

// The ready line comes after 2.5s against a 1s deadline, and the interval timer keeps the process
// alive meanwhile. That gives four scripts: base, cleared, the timeout failure, then recovered.
TEST_F(Launch, LateReadyLineClearsTheFlagAndRecovers) {
  auto& app = app_with(
      "setTimeout(() => console.log('late listening on'), 2500);\n"
      "setInterval(() => {}, 1000);\n");
  ASSERT_TRUE(start(app, "sqlite", 1s));
  auto* main = app.main_window();
  ASSERT_TRUE(main->wait_for_script("quorix:sidecar-recovered", 20s));
  const auto scripts = main->scripts();
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[2], core::sidecar_failed_script("内置服务器 1 秒内未确认启动成功"));
  EXPECT_EQ(scripts[3], core::sidecar_recovered_script());
}

// Without a main window there is no page to script, but the launch still succeeds and the event is
// still emitted.
TEST_F(Launch, WithoutMainWindowTheLaunchSucceeds) {
  auto& app = app_with(quorix_test::kEnvDumpServer, /*with_main=*/false);
  ASSERT_TRUE(start(app, "sqlite"));
  EXPECT_TRUE(app.wait_for_events(1, 15s));
}

// After a stop, the handle holds no child, and the missing /proc entry shows the process was
// reaped, not left as a zombie. A second stop leaves the state the same.
TEST_F(Launch, StopKillsAndReapsAndASecondStopDoesNothing) {
  auto& app = app_with(quorix_test::kEnvDumpServer);
  auto launched = start(app, "sqlite");
  ASSERT_TRUE(launched);
  ASSERT_FALSE(quorix_test::wait_for_json(data_dir / "child.json").is_discarded());
  const pid_t pid = launched->child.pid;
  ASSERT_FALSE(quorix_test::process_gone(pid));

  core::stop_local_server(app);
  EXPECT_FALSE(app.state<core::ServerHandle>().child().has_value());
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));  // reaped, no zombie
  core::stop_local_server(app);
  EXPECT_FALSE(app.state<core::ServerHandle>().child().has_value());
}

}  // namespace
