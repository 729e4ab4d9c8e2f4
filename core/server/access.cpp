#include "core/server/access.hpp"

#include <fmt/format.h>

#include "core/server/handle.hpp"
#include "core/server/launch.hpp"

namespace core {

void keep_launched_server(host::AppHandle& app, const LaunchedServer& launched) {
  {
    auto& server = app.state<ServerHandle>();
    std::lock_guard lock(server.mutex);
    server.child = launched.child;
  }
  auto& access = app.state<ServerAccess>();
  std::lock_guard lock(access.mutex);
  access.port = launched.port;
  access.secret = launched.secret;
}

std::expected<host::Json, std::string> server_access_answer(ServerAccess& access) {
  std::lock_guard lock(access.mutex);
  if (!access.port) return std::unexpected("the local server did not start in this launch");
  return host::Json{{"base", fmt::format("http://127.0.0.1:{}", *access.port)},
                    {"secret", access.secret}};
}

}  // namespace core
