#pragma once
// The registered state the shell's run-event hook relies on, registered from the setup hook (the
// harness builds the application itself), and a stand-in child in place of the local server.
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include "core/data_dir/state.hpp"
#include "core/server/handle.hpp"
#include "host/app.hpp"

extern char** environ;

namespace e2e_recording {

// Registers ServerHandle and EffectiveDataDir, and puts a sleeping child into ServerHandle.
inline pid_t register_shell_state(host::AppHandle& app, const std::filesystem::path& data_dir) {
  app.state().manage<core::ServerHandle>();
  app.state().manage<core::EffectiveDataDir>();
  app.state<core::EffectiveDataDir>().path = data_dir;
  pid_t pid = -1;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "600";
  char* argv[] = {sleep_path, seconds, nullptr};
  if (::posix_spawn(&pid, sleep_path, nullptr, nullptr, argv, environ) != 0) return -1;
  auto& server = app.state<core::ServerHandle>();
  std::lock_guard lock(server.mutex);
  server.child = core::ServerChild{pid, std::nullopt};
  return pid;
}

// True when the child was killed and reaped by the shell (no longer our child to wait for).
inline bool was_reaped(pid_t pid) {
  const bool gone = ::waitpid(pid, nullptr, WNOHANG) == -1;
  if (!gone) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return gone;
}

}  // namespace e2e_recording
