#pragma once
// The test run's private PulseAudio server (scripts/services.sh starts it and exports
// PULSE_SERVER), commands called the way the dispatcher calls them, and sounds to play into it.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/command.hpp"
#include "src/platform_services.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace capturetest {

namespace fs = std::filesystem;

// An application handle with the platform's services registered as the program entry registers
// them, so the commands run on the real sound server.
class ShellApp : public quorix_test::FakeApp {
 public:
  ShellApp() { app::provide_platform_services(state()); }
};

// Skips the test when no server was started for this run.
#define REQUIRE_PULSE_SERVER()                                                               \
  if (std::getenv("PULSE_SERVER") == nullptr)                                                \
  GTEST_SKIP() << "PULSE_SERVER is not set: start the test server with scripts/services.sh " \
                  "(start_pulseaudio)"

// A PulseAudio server of the test's own, with a null sink "private_sink" as its default, that
// PULSE_SERVER names for the scope. Tests that change the default sink use it, so tests in other
// processes that play into the run's shared server are not disturbed.
class PrivateServer {
 public:
  PrivateServer();
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  // Stops the server process where it stands (it answers nothing until resumed), and resumes it.
  void freeze();
  void resume();

 private:
  quorix_test::TempDir dir_;
  std::optional<quorix_test::ScopedEnv> server_;
  pid_t pid_ = -1;
};

// Runs pactl with the arguments; fails the test when it fails and gives its standard output.
std::string pactl(const std::vector<std::string>& args);

// Loads a module and unloads it when the scope ends.
class LoadedModule {
 public:
  LoadedModule(const std::string& name, const std::vector<std::string>& args);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  void unload();

 private:
  std::string index_;
};

// Makes a sink the default for the scope; the old default comes back after.
class DefaultSink {
 public:
  explicit DefaultSink(const std::string& name);
  ~DefaultSink();
  DefaultSink(const DefaultSink&) = delete;
  DefaultSink& operator=(const DefaultSink&) = delete;

 private:
  std::string previous_;
};

// A 48 kHz stereo float WAV file of a sine tone.
void write_tone(const fs::path& path, double frequency, double amplitude, double seconds);

// Plays a file into the default sink and waits until it has been played.
void play(const fs::path& path);

// A command's answer, called on this thread.
host::Answer call(host::AppHandle& app, void (*run)(host::CommandMessage&), const char* name,
                  host::Json args = host::Json::object());

// The answer's JSON value; a rejection becomes the text "rejected: <message>".
host::Json json_of(const host::Answer& answer);

}  // namespace capturetest
