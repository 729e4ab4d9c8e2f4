#pragma once
// The registered state the shell's run-event hook relies on, registered from the setup hook (the
// harness builds the application itself), and a stand-in child in place of the local server.
#include <sys/wait.h>

#include <memory>
#include <vector>

#include "core/data_dir/state.hpp"
#include "core/server/handle.hpp"
#include "host/app.hpp"
#include "tests/unit/support/stand_in_child.hpp"

namespace e2e_recording {

// Registers ServerHandle and EffectiveDataDir, and puts a waiting child into ServerHandle. The
// child lives until the test process ends at the latest, also when the shell failed to stop it.
inline pid_t register_shell_state(host::AppHandle& app, const std::filesystem::path& data_dir) {
  app.state().manage<core::ServerHandle>();
  app.state().manage<core::EffectiveDataDir>();
  app.state<core::EffectiveDataDir>().path = data_dir;
  static std::vector<std::unique_ptr<quorix_test::StandInChild>> children;
  const pid_t pid = children.emplace_back(std::make_unique<quorix_test::StandInChild>())->pid();
  auto& server = app.state<core::ServerHandle>();
  std::lock_guard lock(server.mutex);
  server.child = core::ServerChild{pid, std::nullopt};
  return pid;
}

// True when the child was killed and reaped by the shell (no longer our child to wait for).
inline bool was_reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == -1; }

}  // namespace e2e_recording
