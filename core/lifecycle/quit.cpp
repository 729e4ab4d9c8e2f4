#include "core/lifecycle/quit.hpp"

#include "core/server/stop.hpp"

namespace core {

// Stopping the server and exiting are handed to save_all_then, together with the limit, as what to
// run afterward.
void quit_application(host::AppHandle& app, std::chrono::milliseconds limit) {
  save_all_then(
      app,
      [&app] {
        stop_local_server(app);
        app.exit(0);
      },
      limit);
}

}  // namespace core
