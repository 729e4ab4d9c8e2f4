/*
 * Helpers for capture tests. They run a private pulseaudio daemon with a generated script, wrap
 * pactl for modules and the default sink, write and play WAV tones, and call commands with their
 * answers turned into JSON. The server constructor writes default.pa and spawns pulseaudio with
 * HOME, XDG_RUNTIME_DIR and the D-Bus address scoped to its temp directory. It then points
 * PULSE_SERVER at the server's socket and polls `pactl info` until it answers. `LoadedModule` and
 * `DefaultSink` reach the server only through `pactl`, so they act on whichever server
 * PULSE_SERVER names at the time.
 */
#include "tests/integration/capture/pulse_server.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <thread>

#include "core/capture/wav_header.hpp"
#include "core/support/process_output.hpp"

extern char** environ;

namespace capturetest {

PrivateServer::PrivateServer() {
  const fs::path runtime = dir_ / "runtime";
  fs::create_directories(runtime);
  const fs::path socket = runtime / "native";
  // The script opens an anonymous-auth socket at runtime/native, loads the null sink
  // "private_sink" and makes it the default.
  quorix_test::write_file(
      dir_ / "default.pa",
      "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket.string() +
          "\nload-module module-null-sink sink_name=private_sink norewinds=1"
          "\nset-default-sink private_sink\n");
  const std::string config = (dir_ / "default.pa").string();
  // `-n` skips the default script and `-F` runs this one instead. An idle time of -1 keeps the
  // server from exiting, and no daemonizing keeps `pid_` the server's own pid.
  std::vector<std::string> args{"pulseaudio",
                                "--daemonize=no",
                                "--exit-idle-time=-1",
                                "-n",
                                "-F",
                                config,
                                "--log-target=file:" + (dir_ / "log").string()};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // These scoped variables cover only the spawn, which copies `environ`; they are restored when
  // the constructor returns.
  quorix_test::ScopedEnv home("HOME", dir_.path().string());
  quorix_test::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.string());
  // Off every session bus: another sound server may hold the sound server's name there.
  quorix_test::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS",
                                "unix:path=" + (dir_ / "no-bus").string());
  // On failure `pid_` stays -1, so the destructor sends no signals.
  if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start pulseaudio";
    return;
  }
  // Set before polling so that `pactl` reaches this server.
  server_.emplace("PULSE_SERVER", "unix:" + socket.string());
  // Up to 100 tries 50 ms apart, about 5 s plus the time of each `pactl` run.
  for (int i = 0; i < 100; ++i) {
    auto out = core::run_process_output("pactl", {"info"});
    if (out && out->success) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the private PulseAudio server did not start: "
                << quorix_test::read_file(dir_ / "log");
}

void PrivateServer::freeze() { ::kill(pid_, SIGSTOP); }
void PrivateServer::resume() { ::kill(pid_, SIGCONT); }

PrivateServer::~PrivateServer() {
  // SIGCONT comes before SIGTERM because a frozen server would not act on the signal, and
  // `waitpid` would then block.
  server_.reset();
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string pactl(const std::vector<std::string>& args) {
  auto out = core::run_process_output("pactl", args);
  // The failure message names only the first argument, followed by pactl's stderr or the error
  // from running it; a failed run returns an empty string.
  EXPECT_TRUE(out && out->success) << "pactl " << (args.empty() ? "" : args[0]) << ": "
                                   << (out ? out->stderr_bytes : out.error());
  return out ? out->stdout_bytes : std::string();
}

LoadedModule::LoadedModule(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> all{"load-module", name};
  all.insert(all.end(), args.begin(), args.end());
  // `load-module` prints the new module's index. Its trailing newline is trimmed; an empty index
  // makes `unload` do nothing.
  index_ = pactl(all);
  while (!index_.empty() && std::isspace(static_cast<unsigned char>(index_.back()))) {
    index_.pop_back();
  }
}

LoadedModule::~LoadedModule() { unload(); }

void LoadedModule::unload() {
  if (index_.empty()) return;
  pactl({"unload-module", index_});
  // Cleared so the destructor after an explicit `unload` does nothing.
  index_.clear();
}

// The old default is read in the initializer, before the new one is set, and its trailing newline
// is trimmed below.
DefaultSink::DefaultSink(const std::string& name) : previous_(pactl({"get-default-sink"})) {
  while (!previous_.empty() && std::isspace(static_cast<unsigned char>(previous_.back()))) {
    previous_.pop_back();
  }
  pactl({"set-default-sink", name});
}

DefaultSink::~DefaultSink() { pactl({"set-default-sink", previous_}); }

void write_tone(const fs::path& path, double frequency, double amplitude, double seconds) {
  // Frames are truncated: 0.5 s gives 24000 frames, 48000 float samples and 192000 data bytes.
  const std::size_t frames = static_cast<std::size_t>(seconds * 48000);
  std::vector<float> samples(frames * 2);
  for (std::size_t f = 0; f < frames; ++f) {
    const float v = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(f) / 48000));
    samples[2 * f] = samples[2 * f + 1] = v;
  }
  // The data size is 4 bytes per float sample across both channels.
  const auto header = core::wav_header(static_cast<std::uint32_t>(samples.size() * 4), 48000, 2);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 4));
}

void play(const fs::path& path) {
  auto out = core::run_process_output("paplay", {path.string()});
  // A failing ASSERT returns only from this helper; the calling test goes on running.
  ASSERT_TRUE(out && out->success) << (out ? out->stderr_bytes : out.error());
}

host::Answer call(host::AppHandle& app, void (*run)(host::CommandMessage&), const char* name,
                  host::Json args) {
  return quorix_test::call(app, run, name, std::move(args));
}

// A plain Json answer is returned as is, and an ordered one is reparsed from its dump. A rejection
// becomes text, and any other answer becomes "<bytes>".
host::Json json_of(const host::Answer& answer) {
  if (const auto* json = std::get_if<host::Json>(&answer)) return *json;
  if (const auto* ordered = std::get_if<host::OrderedJson>(&answer)) {
    return host::Json::parse(ordered->dump());
  }
  if (const auto* rejection = std::get_if<host::Rejection>(&answer)) {
    return "rejected: " + rejection->message;
  }
  return "<bytes>";
}

}  // namespace capturetest
