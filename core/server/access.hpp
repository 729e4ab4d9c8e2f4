#pragma once
// Registered state: how this launch's page reaches its local server. The address and the launch
// secret live in memory only; the page asks for them (`get_server_access`) in every window.
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "host/app.hpp"
#include "host/json.hpp"

namespace core {

struct LaunchedServer;

class ServerAccess {
 public:
  // The address and secret of a server that started. Any thread.
  void keep(std::uint16_t port, std::string secret);
  // {"base": "http://127.0.0.1:{port}", "secret": "..."}, or the error text when no server was
  // started in this launch. Any thread.
  std::expected<host::Json, std::string> answer() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::uint16_t> port_;  // empty until a launch succeeded
  std::string secret_;                 // 64 hexadecimal digits, see `start_local_server`
};

// Keeps a started server: its child in `ServerHandle`, its address and secret in `ServerAccess`.
void keep_launched_server(host::AppHandle& app, const LaunchedServer& launched);

}  // namespace core
