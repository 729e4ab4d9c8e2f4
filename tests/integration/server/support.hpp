#pragma once
// Helpers of the server's integration tests: a resource folder whose server script is a small
// node program, and checks on real processes.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/json.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace quorix_test {

// Writes what the child saw (environment, node options, arguments) to child.json in its data
// directory, then announces that it listens and stays until killed.
inline constexpr const char* kEnvDumpServer = R"JS(
const fs = require('fs');
const path = require('path');
const seen = { env: process.env, execArgv: process.execArgv, argv: process.argv, pid: process.pid };
fs.writeFileSync(path.join(process.env.QUORIX_DATA_DIR, 'child.json'), JSON.stringify(seen));
console.log('stand-in listening on 127.0.0.1:' + process.env.QUORIX_PORT);
setInterval(() => {}, 1000);
)JS";

// A resource folder holding server/quorix-server.js with the given program.
inline std::filesystem::path make_resource_dir(const TempDir& dir, std::string_view server_js) {
  const auto resources = dir / "resources";
  write_file(resources / "server" / "quorix-server.js", server_js);
  return resources;
}

// Waits for a file to appear and parse as JSON; discarded JSON when it does not in time.
inline host::Json wait_for_json(const std::filesystem::path& path,
                                std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(path)) {
      auto value = host::Json::parse(read_file(path), nullptr, false);
      if (!value.is_discarded()) return value;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return host::Json::parse("", nullptr, false);
}

// A process is gone when it no longer exists or only its zombie is left.
inline bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

inline bool wait_until_gone(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!process_gone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The running process ids whose parent is `parent`.
inline std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    pid_t parent_pid = 0;
    rest >> state >> parent_pid;
    if (parent_pid == parent && state != "Z") children.push_back(std::stoi(name));
  }
  return children;
}

// The process ids whose parent is this process.
inline std::vector<pid_t> own_children() { return children_of(::getpid()); }

}  // namespace quorix_test
