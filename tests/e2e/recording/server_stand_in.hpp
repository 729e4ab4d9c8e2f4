#pragma once
// The registered state the shell's run-event hook relies on, registered from the setup hook (the
// harness builds the application itself), and a stand-in child in place of the local server.
#include <sys/wait.h>

#include <memory>
#include <vector>

#include "core/data_dir/state.hpp"
#include "core/recording/live.hpp"
#include "core/save_all/save_all.hpp"
#include "core/server/handle.hpp"
#include "host/app.hpp"
#include "tests/unit/support/stand_in_child.hpp"

namespace e2e_recording {

struct ShellState {
  pid_t server = -1;
  // Shared with the test, which looks at it after the application has gone.
  std::shared_ptr<core::LiveRecording> recording = std::make_shared<core::LiveRecording>();
};

// Registers the state the run-event hook and the recording commands use, and puts a waiting child
// into ServerHandle. The child lives until the test process ends at the latest, also when the
// shell failed to stop it.
inline ShellState register_shell_state(host::AppHandle& app,
                                       const std::filesystem::path& data_dir) {
  ShellState state;
  app.state().manage<core::ServerHandle>();
  app.state().manage<core::EffectiveDataDir>();
  app.state().manage<core::SaveAllRounds>();
  app.state().provide(state.recording);
  app.state<core::EffectiveDataDir>().set(data_dir);
  static std::vector<std::unique_ptr<quorix_test::StandInChild>> children;
  state.server = children.emplace_back(std::make_unique<quorix_test::StandInChild>())->pid();
  app.state<core::ServerHandle>().keep(core::ServerChild{state.server, std::nullopt});
  return state;
}

// True when the child was killed and reaped by the shell (no longer our child to wait for).
inline bool was_reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == -1; }

}  // namespace e2e_recording
