#pragma once
// The shipped stand-in server started the way the shell starts it, on a fresh data directory.
#include <chrono>
#include <functional>
#include <stdexcept>

#include "core/server/launch.hpp"
#include "core/server/stop.hpp"
#include "tests/integration/server/http_client.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace quorix_test {

struct RunningStandIn {
  TempDir dir;
  std::filesystem::path data_dir = dir / "data";
  FakeApp& app = lasting_fake_app(dir / "appdata", QUORIX_RESOURCE_DIR);
  std::uint16_t port = 0;
  std::string secret;  // the launch's, as the page gets it

  // Waits until the server announced that it listens. `prepare` may fill the data directory first.
  explicit RunningStandIn(const std::function<void(const std::filesystem::path&)>& prepare = {}) {
    if (prepare) prepare(data_dir);
    auto launched = core::start_local_server(app, data_dir, "sqlite");
    if (!launched) throw std::runtime_error(launched.error());
    app.state<core::ServerHandle>().keep(launched->child);
    port = launched->port;
    secret = launched->secret;
    if (!app.wait_for_events(1, std::chrono::seconds(30)))
      throw std::runtime_error("stand-in never became ready");
  }
  ~RunningStandIn() { core::stop_local_server(app); }

  // A request as the launch's page makes it: to 127.0.0.1 with the key, and `extra` headers.
  HttpReply request(const std::string& method, const std::string& target,
                    const std::string& body = "", const std::string& extra = "") const {
    return http_request(port, method, target, body,
                        "Host: 127.0.0.1\r\n" + key_header(secret) + extra);
  }
};

}  // namespace quorix_test
