/*
 * Keeps the server's port and secret under a mutex and gives them out as JSON.
 * keep_launched_server stores a launch's child and address in the two registered states.
 */
#include "core/server/access.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/server/handle.hpp"
#include "core/server/launch.hpp"

namespace core {

void ServerAccess::keep(std::uint16_t port, std::string secret) {
  std::lock_guard lock(mutex_);
  port_ = port;
  secret_ = std::move(secret);
}

std::expected<host::Json, std::string> ServerAccess::answer() const {
  std::lock_guard lock(mutex_);
  if (!port_) return std::unexpected("the local server did not start in this launch");
  // The base is always the loopback address with the port that was kept.
  return host::Json{{"base", fmt::format("http://127.0.0.1:{}", *port_)}, {"secret", secret_}};
}

void keep_launched_server(host::AppHandle& app, const LaunchedServer& launched) {
  app.state<ServerHandle>().keep(launched.child);
  app.state<ServerAccess>().keep(launched.port, launched.secret);
}

}  // namespace core
