// The shipped executable under Xvfb: it starts the stand-in server, window "main" learns the
// server's address, and the page reaches the server there. Killing the shell ends the server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "tests/e2e/support/display.hpp"
#include "tests/e2e/support/shipped_app.hpp"
#include "tests/integration/server/http_client.hpp"
#include "tests/integration/server/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One cache folder for every instance of this process: without a session bus the accessibility
// bus is found through the display, and the first instance leaves it with a socket in its cache.
const fs::path& shared_cache() {
  static const quorix_test::TempDir cache;
  return cache.path();
}

// What points an instance at that cache folder.
e2e::ShippedApp::Environment with_shared_cache() {
  return {{"XDG_CACHE_HOME", shared_cache().string()}};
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
  const int inspector_port = e2e::free_port();
  e2e::ShippedApp app(home.path(), inspector_port, with_shared_cache());

  const int port = app.wait_for_server_port();
  ASSERT_GT(port, 0) << app.output();
  const auto direct =
      quorix_test::http_request(static_cast<std::uint16_t>(port), "GET", "/api/health");
  ASSERT_EQ(direct.status, 200);
  const std::string server_id =
      host::Json::parse(direct.body, nullptr, false).value("server_id", "");
  ASSERT_FALSE(server_id.empty());

  const auto seen = app.evaluate(kPageCheck);
  ASSERT_TRUE(seen.is_object()) << seen.dump();
  EXPECT_EQ(seen["base"], host::Json("http://127.0.0.1:" + std::to_string(port)));
  EXPECT_EQ(seen["health"].is_object() ? seen["health"].value("server_id", "") : "", server_id);
  EXPECT_TRUE(seen["failed"].is_null());

  // The server does not outlive a shell killed with SIGKILL.
  const pid_t server = app.server_pid();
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
    e2e::ShippedApp app(home.path(), e2e::free_port(), with_shared_cache());
    ASSERT_GT(app.wait_for_server_port(), 0) << app.output();
    const pid_t server = app.server_pid();
    ASSERT_GT(server, 0);

    EXPECT_EQ(app.signal_and_wait(signal, 10s), 0) << app.output();
    // Reaped before the shell ended: not left behind, not even as an orphan for a moment.
    EXPECT_TRUE(quorix_test::process_gone(server));
  }
}

}  // namespace
