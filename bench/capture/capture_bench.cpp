// Captures the default sink's monitor through screen_audio_start / screen_audio_stop and measures
// the process's CPU time per minute of captured audio and the delay from the start command to the
// first buffer. The baseline, in the same run, is PulseAudio's own recorder (parec) on the same
// monitor with the same format and fragment size: its CPU time per minute and the delay from its
// launch to its first bytes.
//
// Needs the server that scripts/services.sh starts (PULSE_SERVER).
// Usage: capture_bench [seconds per capture (default 20)] [delay repetitions (default 10)]
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/sink_state.hpp"
#include "src/commands/commands.hpp"
#include "src/platform_services.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }
double cpu_seconds(const rusage& r) { return seconds_of(r.ru_utime) + seconds_of(r.ru_stime); }
double self_cpu() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return cpu_seconds(r);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

host::Json must(const host::Answer& answer, const char* what) {
  if (const auto* json = std::get_if<host::Json>(&answer)) return *json;
  fmt::print(stderr, "{} failed: {}\n", what,
             std::holds_alternative<host::Rejection>(answer)
                 ? std::get<host::Rejection>(answer).message
                 : "bytes");
  std::exit(1);
}

struct ShellRun {
  double cpu = 0;       // seconds of this process's CPU while the capture ran
  double delay_ms = 0;  // start command called -> first sample handled
  double start_ms = 0;  // how long the start command held its thread
  std::uint64_t bytes = 0;
};

ShellRun shell_capture(quorix_test::FakeApp& app, double seconds, int n) {
  ShellRun run;
  const std::string session = fmt::format("bench-{}", n);
  const double cpu_before = self_cpu();
  const std::uint64_t called_at = core::wall_clock_ms();
  const auto begin = Clock::now();
  must(quorix_test::call(app, app::run_screen_audio_start, "screen_audio_start",
                         {{"sessionId", session}}),
       "screen_audio_start");
  run.start_ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const host::Json summary =
      must(quorix_test::call(app, app::run_screen_audio_stop, "screen_audio_stop", {}),
           "screen_audio_stop");
  run.cpu = self_cpu() - cpu_before;
  run.delay_ms =
      static_cast<double>(summary["first_sample_at_ms"].get<std::uint64_t>() - called_at);
  run.bytes = summary["bytes"].get<std::uint64_t>();
  return run;
}

struct ParecRun {
  double cpu = 0;
  double delay_ms = 0;  // launched -> first bytes read
  std::uint64_t bytes = 0;
};

ParecRun parec_capture(const std::string& monitor, double seconds) {
  int out[2];
  if (::pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args{"parec",
                                "--raw",
                                "--format=float32le",
                                "--rate=48000",
                                "--channels=2",
                                "--latency-msec=20",
                                "--device=" + monitor};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ParecRun run;
  const auto begin = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "parec", &actions, nullptr, argv.data(), environ) != 0) {
    fmt::print(stderr, "cannot start parec\n");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::vector<char> buffer(1 << 16);
  const auto end = begin + std::chrono::duration<double>(seconds);
  bool first = true;
  while (Clock::now() < end) {
    const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
    if (n <= 0) break;
    if (first) {
      run.delay_ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      first = false;
    }
    run.bytes += static_cast<std::uint64_t>(n);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ::close(out[0]);
  run.cpu = cpu_seconds(usage);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    fmt::print(stderr,
               "capture_bench: PULSE_SERVER is not set; start the server with "
               "scripts/services.sh (start_pulseaudio)\n");
    return 2;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 10;
  quorix_test::TempDir data;
  quorix_test::FakeApp app;
  app::provide_platform_services(app.state());
  app.use_data_dir(data.path());

  const std::string monitor = "@DEFAULT_MONITOR@";

  // CPU per minute: one long capture each, interleaved, twice.
  std::vector<double> shell_cpu, parec_cpu;
  for (int i = 0; i < 2; ++i) {
    const ShellRun shell = shell_capture(app, seconds, 1000 + i);
    shell_cpu.push_back(shell.cpu / (static_cast<double>(shell.bytes) / (48000.0 * 8) / 60));
    const ParecRun parec = parec_capture(monitor, seconds);
    parec_cpu.push_back(parec.cpu / (static_cast<double>(parec.bytes) / (48000.0 * 8) / 60));
  }

  // Delay to the first buffer: short captures.
  std::vector<double> shell_delay, shell_start, parec_delay;
  for (int i = 0; i < repetitions; ++i) {
    const ShellRun shell = shell_capture(app, 0.3, i);
    shell_delay.push_back(shell.delay_ms);
    shell_start.push_back(shell.start_ms);
    parec_delay.push_back(parec_capture(monitor, 0.3).delay_ms);
  }

  const double cpu = median(shell_cpu), cpu_base = median(parec_cpu);
  const double delay = median(shell_delay), delay_base = median(parec_delay);
  fmt::print("capture of {:.0f} s, {} delay runs\n", seconds, repetitions);
  fmt::print("CPU per minute of audio: shell {:.1f} ms, parec {:.1f} ms, ratio {:.2f}\n",
             cpu * 1000, cpu_base * 1000, cpu / cpu_base);
  fmt::print(
      "start to first buffer (median): shell {:.0f} ms, parec launch to first bytes "
      "{:.0f} ms, ratio {:.2f}\n",
      delay, delay_base, delay / delay_base);
  fmt::print("start command holds its thread (median): {:.1f} ms\n", median(shell_start));
  return 0;
}
