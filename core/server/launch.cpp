/*
 * Builds what the local server process needs and starts it: the encryption key, a port, the script
 * path, the node and ffmpeg paths, a secret for this launch and the environment. After the spawn
 * it registers the ready listener, starts threads that read stdout and stderr, starts a watchdog
 * with the start deadline, and points window "main" at the port. The early failures return before
 * any child exists. Once spawn_piped succeeds, nothing later returns an error.
 */
#include "core/server/launch.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "core/server/child.hpp"
#include "core/server/port.hpp"
#include "core/server/scripts.hpp"
#include "core/server/secrets.hpp"
#include "core/support/console.hpp"
#include "core/support/thread.hpp"
#include "core/support/utf8.hpp"
#include "host/fatal.hpp"

namespace core {
namespace {

// Status can only be read without an error for a path that resolves, symlinks followed, so this
// works as an existence check.
bool file_info_readable(const std::filesystem::path& path) {
  std::error_code error;
  (void)std::filesystem::status(path, error);
  return !error;
}

}  // namespace

std::expected<LaunchedServer, std::string> start_local_server(host::AppHandle& app,
                                                              const std::filesystem::path& data_dir,
                                                              std::string_view kind,
                                                              const LaunchOptions& options) {
  auto app_data_dir = app.app_data_dir();
  if (!app_data_dir) return std::unexpected(fmt::format("app_data_dir: {}", app_data_dir.error()));
  const std::string key = load_or_create_encryption_key(*app_data_dir);

  auto resource_dir = app.resource_dir();
  if (!resource_dir) return std::unexpected(fmt::format("resource_dir: {}", resource_dir.error()));
  const auto server_js = *resource_dir / "server" / "quorix-server.js";

  auto port = pick_server_port();
  if (!port) return std::unexpected(port.error());

  const auto bundled_node = *resource_dir / "node" / "node";
  // Without the bundled binary, the bare name "node" is passed on, and spawn_piped looks it up on
  // the search path.
  const std::string node = file_info_readable(bundled_node) ? bundled_node.string() : "node";
  const auto ffmpeg = *resource_dir / "ffmpeg" / "ffmpeg";
  const bool ffmpeg_exists = file_info_readable(ffmpeg);

  print_stdout_line(fmt::format("[quorix-desktop] data_dir = {}", path_display_text(data_dir)));
  print_stdout_line(fmt::format("[quorix-desktop] storage_mode = {}", kind));
  print_stdout_line(fmt::format("[quorix-desktop] server_js = {}", path_display_text(server_js)));
  print_stdout_line(fmt::format("[quorix-desktop] ffmpeg_path = {} (exists = {})",
                                path_display_text(ffmpeg), ffmpeg_exists));

  // The mix reads the ffmpeg path from the shell's own environment later.
  if (::setenv("QUORIX_FFMPEG_PATH", ffmpeg.c_str(), 1) != 0) {
    host::fatal("failed to set QUORIX_FFMPEG_PATH in the process environment");
  }

  // A new one every launch, so that nothing of an earlier run opens this one's server.
  const std::string launch_secret = random_secret_hex();

  std::vector<std::string> args;
  // Only the exact value "1" adds --jitless. It goes before the script path, so node takes it as
  // its own option.
  if (const char* jitless = std::getenv("QUORIX_NODE_JITLESS");
      jitless != nullptr && std::string_view(jitless) == "1") {
    args.emplace_back("--jitless");
  }
  args.push_back(server_js.string());

  // An added entry replaces an inherited variable of the same name, so these values win over the
  // shell's. QUORIX_PARENT_PID passes this process's id.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"QUORIX_PORT", std::to_string(*port)},
      {"QUORIX_DATA_DIR", data_dir.string()},
      {"QUORIX_DESKTOP_MODE", "1"},
      {"QUORIX_DEPLOYMENT_MODE", "local"},
      {"QUORIX_FFMPEG_PATH", ffmpeg.string()},
      {"QUORIX_STORAGE_MODE", std::string(kind)},
      {"QUORIX_DEPLOY", "desktop-mac"},
      {"ENCRYPTION_KEY", key},
      {"QUORIX_PARENT_PID", std::to_string(::getpid())},
      {"QUORIX_LAUNCH_SECRET", launch_secret},
  };
  auto spawned = spawn_piped(node, args, env);
  if (!spawned) return std::unexpected(fmt::format("Failed to spawn server: {}", spawned.error()));

  // The sender goes to both the ready listener and the stdout reader, and the receiver goes only
  // to the watchdog.
  auto [receiver, sender] = make_signal_channel();
  // Registered before the reader starts, so no ready line can come before the listener.
  const host::ListenerId ready_listener = app.listen_once("server-ready", on_server_ready(sender));

  // The lambda captures app by reference, so the AppHandle must outlive this reader thread.
  spawn_thread([fd = spawned->stdout_fd, port = *port, &app, sender, ready_listener] {
    read_server_stdout(fd, port, app, sender, ready_listener);
  });
  spawn_thread([fd = spawned->stderr_fd] { read_server_stderr(fd); });

  if (auto window = app.find_window("main")) {
    window->eval_script(api_base_script(*port));
    window->eval_script(sidecar_cleared_script());
  }

  // The receiver is moved into a shared_ptr so that the lambda can hold it by copy;
  // watch_server_start then takes it out by move.
  auto shared_receiver = std::make_shared<SignalReceiver>(std::move(receiver));
  spawn_thread([shared_receiver, &app, deadline = options.start_deadline] {
    watch_server_start(std::move(*shared_receiver), app, deadline);
  });
  // The pipe descriptors are not in the result; the reader threads hold them.
  return LaunchedServer{spawned->child, *port, launch_secret};
}

}  // namespace core
