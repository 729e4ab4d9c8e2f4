// LAN discovery against a real avahi-daemon, in namespaces that in_namespace.sh makes: peers are
// announced by avahi-publish-service and by an independent responder (multicast-dns on node).
#include "core/lan/discovery.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/setup/setup.hpp"
#include "platform/linux/avahi_browser.hpp"
#include "src/commands/commands.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

// Handed to posix_spawnp below, so each child starts with the test process's own environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Built from a compile-time definition, so node finds mdns_peer.mjs whatever folder the test runs
// from.
const std::string kTestDir = QUORIX_SOURCE_DIR "/tests/integration/lan";

// A child process with its output in a log file; ended (SIGTERM, then SIGKILL) when dropped.
class Child {
 public:
  // The argv strings only need to live until posix_spawnp returns, inside this constructor, so
  // taking the vector by value is enough. A failed spawn leaves pid_ at -1, which running()
  // reports and which turns end() into nothing.
  Child(std::vector<std::string> argv, const std::filesystem::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output opens on the log in append mode, and standard error is duplicated onto it.
    // The several announcers that share peers.log therefore add to it rather than write over each
    // other.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // posix_spawnp looks args[0] up on PATH, so the tools can be named bare, as "avahi-daemon" or
    // "node".
    const int error = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) pid_ = -1;
  }
  // Dropping a Child waits for its process to end. Clearing peers_running or resetting daemon
  // therefore returns only after the process is reaped.
  ~Child() { end(SIGTERM); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running() const { return pid_ > 0; }
  // Sends the signal and waits for the process (SIGKILL after three seconds).
  void end(int signal) {
    // pid_ is set to -1 after a failed spawn and after any earlier end. A later call, such as the
    // destructor's after an explicit end(SIGKILL), then signals nothing.
    if (pid_ <= 0) return;
    kill(pid_, signal);
    const auto deadline = Clock::now() + 3s;
    // waitpid with WNOHANG answers 0 while the child still runs; any other answer ends the wait.
    // At 10 ms a poll, the three-second deadline allows about 300 polls before SIGKILL.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Answers true as soon as `done` does, checking every 25 ms. It answers false only when a check of
// `done` has failed after the deadline passed, so a predicate that is already true costs no sleep.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(25ms);
  }
  return true;
}

// The same JSON the discover command answers, as text. It serves in failure messages and in exact
// comparisons, where an empty list reads "[]".
std::string peers_text(core::LanPeers& peers) { return core::lan_servers_answer(peers).dump(); }

// Each test owns a temporary folder for avahi.conf, avahi.log and peers.log. The follower thread
// fills `peers`, and the test reads it through names(), peer() and count().
class LanWithAvahi : public testing::Test {
 protected:
  quorix_test::TempDir dir;
  std::unique_ptr<Child> daemon;
  std::vector<std::unique_ptr<Child>> peers_running;
  core::LanPeers peers;
  std::unique_ptr<platform::AvahiBrowser> browser;
  std::thread follower;

  void SetUp() override {
    // Any value of QUORIX_LAN_SKIP skips the test and becomes the message.
    if (const char* why = std::getenv("QUORIX_LAN_SKIP")) GTEST_SKIP() << why;
    if (std::getenv("QUORIX_LAN_NAMESPACE") == nullptr) {
      GTEST_SKIP() << "run through tests/integration/lan/in_namespace.sh, which makes the "
                      "namespaces and the system bus that avahi-daemon needs";
    }
    quorix_test::write_file(dir / "avahi.conf",
                            "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                            "[wide-area]\nenable-wide-area=no\n"
                            "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
  }

  // Discovery stops first, so the follower is joined before the browser it reads is reset. Peers
  // end before the daemon does.
  void TearDown() override {
    stop_discovery();
    peers_running.clear();
    daemon.reset();
  }

  // Starts avahi-daemon and waits until it serves clients (avahi-publish-service does not wait).
  void start_daemon() {
    const auto log = dir / "avahi.log";
    // The log is appended to across restarts, so readiness means a rise in the count of startup
    // lines, not their mere presence. For example, after one earlier start the log holds one such
    // line, and this start waits for two.
    const auto ready_before = startups(log);
    daemon = std::make_unique<Child>(
        std::vector<std::string>{"avahi-daemon", "-f", (dir / "avahi.conf").string(), "--no-chroot",
                                 "--no-drop-root", "--no-rlimits"},
        log);
    ASSERT_TRUE(daemon->running());
    ASSERT_TRUE(wait_until([&] { return startups(log) > ready_before; }, 10s)) << logs();
  }
  static std::size_t startups(const std::filesystem::path& log) {
    const std::string text = quorix_test::read_file(log);
    std::size_t n = 0;
    // The search resumes at at + 1, so each occurrence is counted once and the loop always moves
    // forward.
    for (auto at = text.find("Server startup complete"); at != std::string::npos;
         at = text.find("Server startup complete", at + 1)) {
      ++n;
    }
    return n;
  }

  void start_discovery() {
    auto created = platform::AvahiBrowser::create(200ms);
    ASSERT_TRUE(created) << created.error();
    browser = std::move(*created);
    ASSERT_TRUE(browser->browse(core::kLanServiceType));
    // The thread runs until stop_discovery calls browser->stop(). The browser must outlive the
    // thread, which is why stop_discovery joins before it resets the browser.
    follower = std::thread([this] { core::follow_browse_events(*browser, peers); });
  }
  void stop_discovery() {
    if (browser) browser->stop();
    if (follower.joinable()) follower.join();
    browser.reset();
  }

  // Children are held by unique_ptr, so the returned reference stays valid when peers_running
  // grows. Each announcer lives until TearDown or an explicit end.
  Child& publish(std::vector<std::string> argv) {
    peers_running.push_back(std::make_unique<Child>(std::move(argv), dir / "peers.log"));
    EXPECT_TRUE(peers_running.back()->running());
    return *peers_running.back();
  }
  // Each txt entry goes after the port as one more argument, one TXT property each.
  Child& avahi_peer(const std::string& name, int port, std::vector<std::string> txt = {}) {
    std::vector<std::string> argv{"avahi-publish-service", name, "_quorix._tcp",
                                  std::to_string(port)};
    argv.insert(argv.end(), txt.begin(), txt.end());
    return publish(std::move(argv));
  }
  // The script gets name, port and ttl, then the TXT entries; the expiry test passes a ttl of 3.
  Child& node_peer(const std::string& name, int port, int ttl, std::vector<std::string> txt = {}) {
    std::vector<std::string> argv{"node", kTestDir + "/mdns_peer.mjs", name, std::to_string(port),
                                  std::to_string(ttl)};
    argv.insert(argv.end(), txt.begin(), txt.end());
    return publish(std::move(argv));
  }

  // Each call reads peers.list() afresh, so predicates that wait_until polls see the current list.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& p : peers.list()) out.push_back(p.name);
    return out;
  }
  bool listed(const std::string& name) {
    auto all = names();
    return std::ranges::find(all, name) != all.end();
  }
  std::size_t count() { return names().size(); }
  // Answers a copy, so the test can still read its name after the peer has left the list.
  std::optional<core::LanPeer> peer(const std::string& name) {
    for (const auto& p : peers.list()) {
      if (p.name == name) return p;
    }
    return std::nullopt;
  }
  std::string logs() {
    return "avahi-daemon:\n" + quorix_test::read_file(dir / "avahi.log") + "peers:\n" +
           quorix_test::read_file(dir / "peers.log");
  }
};

TEST_F(LanWithAvahi, PeersOfBothAnnouncersAreListedAndGoneSoonAfterTheyStop) {
  start_daemon();
  start_discovery();
  Child& alpha = avahi_peer("Alpha", 38090, {"sid=alpha-1", "v=2"});
  avahi_peer("No Id", 38091);
  Child& gamma = node_peer("Gamma Node", 4000, 120, {"Sid=first", "sid=second"});

  ASSERT_TRUE(wait_until([&] { return count() == 3; }, 10s)) << peers_text(peers) << logs();
  const auto a = peer("Alpha._quorix._tcp.local");
  // Names are compared in escaped DNS form, where a space is written \032, its decimal byte code.
  const auto n = peer("No\\032Id._quorix._tcp.local");
  const auto g = peer("Gamma\\032Node._quorix._tcp.local");
  ASSERT_TRUE(a && n && g) << peers_text(peers);
  EXPECT_EQ(a->addr, "127.0.0.1");
  EXPECT_EQ(a->port, 38090);
  EXPECT_EQ(a->server_id, "alpha-1");
  EXPECT_EQ(n->server_id, "");
  EXPECT_EQ(g->port, 4000);
  // "Sid" is matched as the key sid, so keys are compared without regard to case.
  EXPECT_EQ(g->server_id, "first");  // the first of the TXT properties as they were sent

  // A goodbye reaches the list about a second after the peer stops.
  alpha.end(SIGTERM);
  auto stopped = Clock::now();
  // `a` is a copy taken while Alpha was listed, so a->name stays readable after Alpha goes.
  ASSERT_TRUE(wait_until([&] { return !listed(a->name); }, 5s)) << peers_text(peers);
  std::cout << "avahi peer gone after " << (Clock::now() - stopped) / 1ms << " ms\n";
  gamma.end(SIGTERM);
  stopped = Clock::now();
  ASSERT_TRUE(wait_until([&] { return !listed(g->name); }, 5s)) << peers_text(peers);
  std::cout << "multicast-dns peer gone after " << (Clock::now() - stopped) / 1ms << " ms\n";
  // Only the peer that was never ended remains.
  EXPECT_EQ(names(), std::vector<std::string>{n->name});
}

TEST_F(LanWithAvahi, PeerGoneWithoutGoodbyeIsDroppedWhenItsRecordsExpire) {
  start_daemon();
  start_discovery();
  Child& quiet = node_peer("Quiet", 4100, 3, {"sid=q"});
  ASSERT_TRUE(wait_until([&] { return listed("Quiet._quorix._tcp.local"); }, 10s)) << logs();
  // SIGKILL leaves the responder no chance to send a goodbye, so the peer can only go when its
  // 3-second records expire.
  quiet.end(SIGKILL);
  const auto killed = Clock::now();
  ASSERT_TRUE(wait_until([&] { return count() == 0; }, 10s)) << peers_text(peers);
  std::cout << "peer with a 3 s TTL gone " << (Clock::now() - killed) / 1ms
            << " ms after it was killed\n";
}

TEST_F(LanWithAvahi, DiscoveryBeginsWhenTheDaemonComesAfterTheShell) {
  // With no daemon yet, create and browse must still succeed, since start_discovery asserts both.
  start_discovery();
  node_peer("Early", 4200, 120, {"sid=e"});
  // Gives a peer time to show up, and the list must stay empty while no daemon runs.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(peers_text(peers), "[]");

  start_daemon();
  ASSERT_TRUE(wait_until([&] { return count() == 1; }, 10s)) << logs();
  // The answer holds exactly addr, port and server_id for each peer, with no name.
  EXPECT_EQ(peers_text(peers), R"([{"addr":"127.0.0.1","port":4200,"server_id":"e"}])");
}

TEST_F(LanWithAvahi, DaemonRestartEmptiesTheListAndDiscoveryResumes) {
  start_daemon();
  start_discovery();
  avahi_peer("Local", 38092, {"sid=l"});
  node_peer("Remote", 4300, 120, {"sid=r"});
  ASSERT_TRUE(wait_until([&] { return count() == 2; }, 10s)) << peers_text(peers) << logs();

  auto since = Clock::now();
  daemon.reset();  // SIGTERM: the daemon goes, and with it what it reported
  ASSERT_TRUE(wait_until([&] { return count() == 0; }, 5s)) << peers_text(peers);
  std::cout << "list empty " << (Clock::now() - since) / 1ms
            << " ms after the daemon was told to stop\n";

  // The independent responder is found again; avahi-publish-service ended with its daemon and
  // registers anew.
  since = Clock::now();
  start_daemon();
  ASSERT_TRUE(wait_until([&] { return listed("Remote._quorix._tcp.local"); }, 10s)) << logs();
  std::cout << "peer listed again " << (Clock::now() - since) / 1ms
            << " ms after the daemon was started\n";
  // The first Local child ended with the old daemon, so a new announcer publishes the same name
  // again.
  avahi_peer("Local", 38092, {"sid=l"});
  ASSERT_TRUE(wait_until([&] { return count() == 2; }, 10s)) << peers_text(peers) << logs();
  EXPECT_TRUE(listed("Local._quorix._tcp.local"));
}

// The system bus itself going away breaks avahi-client's connection for good: a new one is made
// once a bus and a daemon are back.
TEST_F(LanWithAvahi, SystemBusRestartIsFollowed) {
  start_daemon();
  start_discovery();
  node_peer("Bus", 4500, 120, {"sid=b"});
  ASSERT_TRUE(wait_until([&] { return count() == 1; }, 10s)) << logs();

  // The system bus's pid comes from its pid file. kill(bus, 0) fails once that process is gone,
  // which is what the wait checks.
  const pid_t bus = std::stoi(quorix_test::read_file("/run/dbus/pid"));
  ASSERT_EQ(kill(bus, SIGTERM), 0);
  ASSERT_TRUE(wait_until([&] { return kill(bus, 0) != 0; }, 5s));
  daemon.reset();
  ASSERT_TRUE(wait_until([&] { return count() == 0; }, 5s)) << peers_text(peers);

  // The old pid file and socket are removed so the new system bus starts without finding its
  // predecessor's.
  std::filesystem::remove("/run/dbus/pid");
  std::filesystem::remove("/run/dbus/system_bus_socket");
  ASSERT_EQ(std::system("dbus-daemon --system --fork"), 0);
  start_daemon();
  ASSERT_TRUE(wait_until([&] { return count() == 1; }, 10s)) << logs();
}

// The thread that start-up starts on the browser the program entry registers fills the
// registered list that the command answers. (No resource folder: the local server does not
// start, which start-up only reports.)
TEST_F(LanWithAvahi, SetupStartsDiscoveryThatTheCommandAnswers) {
  // The daemon runs before setup, so the discovery thread that setup starts finds it at once.
  start_daemon();
  // Outlives the detached discovery thread.
  static quorix_test::FakeApp& app = *new quorix_test::FakeApp(dir / "app-data", "");
  auto made = platform::AvahiBrowser::create();
  ASSERT_TRUE(made) << made.error();
  // The browser goes into the app's state as the core::MdnsBrowser that setup_app follows.
  app.state().provide<core::MdnsBrowser>(std::shared_ptr<core::MdnsBrowser>(std::move(*made)));
  // Standard error is captured to check that setup reports the sidecar launch failure, which is
  // expected without a resource folder.
  testing::internal::CaptureStderr();
  core::setup_app(app);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("spawn sidecar failed"), std::string::npos);
  // The sid value holds a space and quotes, to check how the answer escapes them in JSON.
  node_peer("Started", 4400, 120, {"sid=s \"1\""});
  const auto answer = [&] {
    return std::get<host::Json>(quorix_test::call(app, app::run_discover_lan_servers,
                                                  "discover_lan_servers", host::Json::object()))
        .dump();
  };
  // The test waits for any answer other than an empty list, then compares the exact text.
  ASSERT_TRUE(wait_until([&] { return answer() != "[]"; }, 10s)) << logs();
  EXPECT_EQ(answer(), R"([{"addr":"127.0.0.1","port":4400,"server_id":"s \"1\""}])");
}

}  // namespace
