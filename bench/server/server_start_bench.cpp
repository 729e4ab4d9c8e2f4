// Time from process start to the stand-in server's ready line: started by the shell's launch
// path (a small shell process calling start_local_server) against node started directly on the
// same script. Prints the medians and their ratio.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/server/child.hpp"
#include "core/server/line_reader.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const std::filesystem::path kResources = QUORIX_RESOURCE_DIR;

struct Run {
  double ms = -1;
  pid_t server = -1;  // the server's pid when the shell started it
};

// Reads lines until one contains "listening on" (and, from the shell, "helper server pid N").
Run wait_ready(const core::PipedChild& child, Clock::time_point start, bool expect_pid) {
  Run run;
  bool ready = false;
  core::LineSplitter splitter([&](std::string_view line) {
    if (line.starts_with("helper server pid "))
      run.server = std::stoi(std::string(line.substr(18)));
    if (!ready && line.find("listening on") != std::string_view::npos) {
      ready = true;
      run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  });
  char buffer[4096];
  while (!ready || (expect_pid && run.server < 0)) {
    const ssize_t n = ::read(child.stdout_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return run;
}

void end(core::PipedChild& child) {
  ::kill(child.child.pid, SIGKILL);
  ::waitpid(child.child.pid, nullptr, 0);
  ::close(child.stdout_fd);
  ::close(child.stderr_fd);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  constexpr int kRounds = 15;
  const auto work =
      std::filesystem::temp_directory_path() / ("quorix-bench-" + std::to_string(::getpid()));
  std::vector<double> direct, shell;
  for (int round = 0; round < kRounds; ++round) {
    const auto data = work / std::to_string(round);
    std::filesystem::create_directories(data / "direct");

    auto start = Clock::now();
    auto node = core::spawn_piped("node", {(kResources / "server" / "quorix-server.js").string()},
                                  {{"QUORIX_PORT", "38099"},
                                   {"QUORIX_DATA_DIR", (data / "direct").string()},
                                   {"QUORIX_PARENT_PID", std::to_string(::getpid())},
                                   {"QUORIX_LAUNCH_SECRET", std::string(64, 'a')}});
    if (!node) return std::fprintf(stderr, "node: %s\n", node.error().c_str()), 1;
    const Run plain = wait_ready(*node, start, false);
    end(*node);

    start = Clock::now();
    auto launcher = core::spawn_piped(
        LAUNCHER_PATH, {(data / "app").string(), kResources.string(), (data / "shell").string()},
        {});
    if (!launcher) return std::fprintf(stderr, "launcher: %s\n", launcher.error().c_str()), 1;
    const Run via_shell = wait_ready(*launcher, start, true);
    end(*launcher);
    // The server follows its killed shell within a second; wait so rounds do not overlap.
    for (int i = 0; i < 40 && via_shell.server > 0 && ::kill(via_shell.server, 0) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (plain.ms < 0 || via_shell.ms < 0) return std::fprintf(stderr, "no ready line\n"), 1;
    direct.push_back(plain.ms);
    shell.push_back(via_shell.ms);
  }
  std::filesystem::remove_all(work);
  const double d = median(direct), s = median(shell);
  std::printf("server start to ready line, median of %d rounds\n", kRounds);
  std::printf("  node directly:          %8.1f ms\n", d);
  std::printf("  through the shell path: %8.1f ms\n", s);
  std::printf("  ratio shell/direct:     %8.2f\n", s / d);
  return 0;
}
