/*
 * Runs a private PipeWire stack as child processes: a session D-Bus daemon, pipewire, wireplumber
 * and pipewire-pulse, each with stdout and stderr appended to its own log in the temp directory.
 * The constructor starts them in order, polling for the bus and PipeWire sockets before starting
 * what needs them. It then points PULSE_SERVER at the pulse socket, waits for the session
 * manager's default metadata, and loads a null sink that it makes the default. The destructor
 * restores PULSE_SERVER first, then terminates the children newest first and reaps each.
 */
#include "tests/integration/capture/pipewire_server.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/support/process_output.hpp"
#include "tests/integration/capture/pulse_server.hpp"

extern char** environ;

namespace capturetest {
namespace {

// True when the shell's `command -v` finds the program on PATH.
bool on_path(const std::string& program) {
  return core::run_process_output("sh", {"-c", "command -v " + program})
      .value_or(core::ProcessOutput{})
      .success;
}

}  // namespace

bool PipeWireServer::installed() {
  for (const char* program :
       {"pipewire", "wireplumber", "pipewire-pulse", "pw-cli", "dbus-daemon"}) {
    if (!on_path(program)) return false;
  }
  return true;
}

void PipeWireServer::spawn(std::vector<std::string> args, const std::string& log) {
  // `argv` points into the strings of `args`, which lives until `posix_spawnp` has returned.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log_path = (dir_ / log).string();
  // The child's stdout opens on the log in append mode, and stderr is then duplicated from it, so
  // both streams land in one file.
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // On a failed spawn no pid is kept, so the destructor neither signals nor waits for it.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start " << args[0];
  } else {
    pids_.push_back(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
}

PipeWireServer::PipeWireServer() {
  const std::filesystem::path runtime = dir_ / "runtime";
  std::filesystem::create_directories(runtime);
  // Only the owner may use it, as with a user's runtime directory.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const std::string bus = "unix:path=" + (dir_ / "bus").string();
  {
    // The children take these; the test's own process keeps its own.
    quorix_test::ScopedEnv home("HOME", dir_.path().string());
    quorix_test::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.string());
    quorix_test::ScopedEnv session_bus("DBUS_SESSION_BUS_ADDRESS", bus);
    // Unset for the children, so none of them is pointed at another PulseAudio server.
    quorix_test::ScopedEnv no_server("PULSE_SERVER", std::nullopt);
    spawn({"dbus-daemon", "--session", "--nofork", "--address=" + bus}, "dbus.log");
    // Waits up to 100 × 20 ms = 2 s for the bus socket, then goes on whether or not it appeared.
    for (int i = 0; i < 100 && !std::filesystem::exists(dir_ / "bus"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    spawn({"pipewire"}, "pipewire.log");
    // The session manager gives up at once ("Failed to connect to PipeWire") when it starts
    // before PipeWire listens.
    for (int i = 0; i < 500 && !std::filesystem::exists(runtime / "pipewire-0"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After at most 500 × 20 ms = 10 s, the session manager starts whether or not PipeWire's
    // socket exists.
    spawn({"wireplumber"}, "wireplumber.log");
    spawn({"pipewire-pulse"}, "pipewire-pulse.log");
  }
  // Set after the scoped variables are restored, so the test's own process talks to this server
  // for the object's lifetime.
  server_.emplace("PULSE_SERVER", "unix:" + (runtime / "pulse/native").string());
  if (!wait_until(server_answers)) {
    ADD_FAILURE() << "PipeWire's PulseAudio server did not start: "
                  << quorix_test::read_file(dir_ / "pipewire-pulse.log");
    // Leaves the server without the private sink; the test has already failed.
    return;
  }
  // The PulseAudio server keeps the default sink in the session manager's "default" metadata;
  // until the session manager has made it, set-default-sink fails as "Not supported".
  const bool metadata = wait_until([&] {
    // Runs through `env` to hand pw-cli the private runtime directory, since the scoped
    // XDG_RUNTIME_DIR is gone by now.
    auto out = core::run_process_output(
        "env", {"XDG_RUNTIME_DIR=" + runtime.string(), "pw-cli", "ls", "Metadata"});
    return out && out->success &&
           out->stdout_bytes.find("metadata.name = \"default\"") != std::string::npos;
  });
  if (!metadata) {
    ADD_FAILURE() << "the session manager made no default metadata: "
                  << quorix_test::read_file(dir_ / "wireplumber.log");
    return;
  }
  // Only after the metadata exists, as the comment above requires.
  pactl({"load-module", "module-null-sink", "sink_name=private_sink"});
  set_default_sink("private_sink");
}

PipeWireServer::~PipeWireServer() {
  server_.reset();
  // Reverse start order: the pulse server and session manager go first, and the bus daemon goes
  // last.
  for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) {
    ::kill(*pid, SIGTERM);
    int status = 0;
    ::waitpid(*pid, &status, 0);
  }
}

}  // namespace capturetest
