#pragma once
// Starting the local server: key, port, paths, environment, the child and its supervision.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/server/handle.hpp"
#include "core/server/supervision.hpp"
#include "host/app.hpp"

namespace core {

struct LaunchedServer {
  ServerChild child;
  std::uint16_t port = 0;
  // This launch's secret (64 hexadecimal digits): the server serves only requests that carry
  // its first half and answers them with its second half. Kept in memory only.
  std::string secret;
};

struct LaunchOptions {
  // How long the watchdog waits for the ready line before it reports a time-out.
  std::chrono::seconds start_deadline = kServerStartDeadline;
};

// Starts "server/quorix-server.js" of the resource directory on a free loopback port with the
// data directory and storage kind ("sqlite" or "icloud-files"), starts the readers and the
// watchdog, and tells window "main" the server's address. Does not wait for readiness. A failure
// leaves no child running. The caller keeps the result (`keep_launched_server`). Called on the main
// thread at start-up, or on a migration's worker.
std::expected<LaunchedServer, std::string> start_local_server(host::AppHandle& app,
                                                              const std::filesystem::path& data_dir,
                                                              std::string_view kind,
                                                              const LaunchOptions& options = {});

}  // namespace core
