#pragma once
// The shipped stand-in server started the way the shell starts it, on a fresh data directory.
#include <chrono>
#include <functional>
#include <stdexcept>

#include "core/server/launch.hpp"
#include "core/server/stop.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace quorix_test {

struct RunningStandIn {
  TempDir dir;
  std::filesystem::path data_dir = dir / "data";
  FakeApp& app = lasting_fake_app(dir / "appdata", QUORIX_RESOURCE_DIR);
  std::uint16_t port = 0;

  // Waits until the server announced that it listens. `prepare` may fill the data directory first.
  explicit RunningStandIn(const std::function<void(const std::filesystem::path&)>& prepare = {}) {
    if (prepare) prepare(data_dir);
    auto launched = core::start_local_server(app, data_dir, "sqlite");
    if (!launched) throw std::runtime_error(launched.error());
    app.state<core::ServerHandle>().child = launched->child;
    port = launched->port;
    if (!app.wait_for_events(1, std::chrono::seconds(30)))
      throw std::runtime_error("stand-in never became ready");
  }
  ~RunningStandIn() { core::stop_local_server(app); }
};

}  // namespace quorix_test
