// Peak resident memory of the stand-in server while it takes uploads: 16 uploads of 60 MiB at
// once against a single one, each on a fresh server (peak RSS is VmHWM of /proc). Prints the
// peaks and their ratio; a server that streams uploads to disk stays near 1.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/server/child.hpp"
#include "core/server/line_reader.hpp"
#include "core/server/port.hpp"
#include "tests/integration/server/http_client.hpp"

namespace {

constexpr std::size_t kUploadBytes = 60u << 20;

// Peak resident set of a process in MiB, or -1.
double peak_rss_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

// Starts a fresh server, runs `uploads` uploads of the same body at once, and gives the server's
// peak resident memory, or -1 when something failed.
double peak_with(int uploads, const std::string& body, const std::filesystem::path& data) {
  const auto port = core::pick_server_port();
  if (!port) return std::fprintf(stderr, "%s\n", port.error().c_str()), -1;
  auto server =
      core::spawn_piped("node", {std::string(QUORIX_RESOURCE_DIR) + "/server/quorix-server.js"},
                        {{"QUORIX_PORT", std::to_string(*port)},
                         {"QUORIX_DATA_DIR", data.string()},
                         {"QUORIX_LAUNCH_SECRET", std::string(quorix_test::kTestLaunchSecret)}});
  if (!server) return std::fprintf(stderr, "node: %s\n", server.error().c_str()), -1;
  bool ready = false;
  core::LineSplitter splitter([&](std::string_view line) {
    ready = ready || line.find("listening on") != std::string_view::npos;
  });
  char buffer[4096];
  while (!ready) {
    const ssize_t n = ::read(server->stdout_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  const std::string head =
      "POST /api/notes/bench/attachments?name=upload.bin HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n" +
      quorix_test::key_header(quorix_test::kTestLaunchSecret) +
      "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  std::vector<int> statuses(static_cast<std::size_t>(uploads));
  std::vector<std::thread> clients;
  for (int i = 0; i < uploads && ready; ++i) {
    clients.emplace_back([&, i] {
      statuses[static_cast<std::size_t>(i)] = quorix_test::http_exchange(*port, head, body).status;
    });
  }
  for (auto& client : clients) client.join();
  const double peak = peak_rss_mib(server->child.pid);
  core::kill_and_reap_child(server->child);
  ::close(server->stdout_fd);
  ::close(server->stderr_fd);
  for (int status : statuses) {
    if (status != 201) return std::fprintf(stderr, "an upload was answered %d\n", status), -1;
  }
  return ready ? peak : -1;
}

}  // namespace

int main() {
  const auto work =
      std::filesystem::temp_directory_path() / ("quorix-bench-" + std::to_string(::getpid()));
  const std::string body(kUploadBytes, 'u');
  const double one = peak_with(1, body, work / "one");
  const double sixteen = peak_with(16, body, work / "sixteen");
  std::filesystem::remove_all(work);
  if (one < 0 || sixteen < 0) return 1;
  std::printf("server peak RSS while taking 60 MiB uploads\n");
  std::printf("  1 upload:            %8.1f MiB\n", one);
  std::printf("  16 uploads at once:  %8.1f MiB\n", sixteen);
  std::printf("  ratio 16/1:          %8.2f\n", sixteen / one);
  return 0;
}
