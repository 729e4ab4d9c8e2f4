/*
 * Starts the desktop executable in a forked child with its own XDG folders, its standard output
 * and error in a file, and WebKit's inspector on a given port. Tests then observe it from outside:
 * X windows through xdotool, page values through a node inspector script, and the local server
 * through ready lines in the output file and through /proc. pid_ is the state these calls share.
 * kill and wait_exit set it to -1 once the child is reaped, after which kill and signal_and_wait
 * return at once. Callers pick the inspector port with free_port before constructing.
 */
#include "tests/e2e/support/shipped_app.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string shell_quoted(const std::string& text) {
  // Wraps the text in single quotes and turns each inner quote into '\'' (close, escaped quote,
  // reopen), so "it's" becomes 'it'\''s' and the shell passes it as one literal argument.
  return "'" + std::regex_replace(text, std::regex("'"), "'\\''") + "'";
}

// The parent and the state letter of a process, from /proc.
bool read_stat(pid_t pid, pid_t& parent, char& state, std::string& name) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // rfind finds the last parenthesis because the process name can itself contain ")". For example,
  // "812 (node) S 790 ..." gives the name node, the state S and the parent 790.
  const auto open = stat.find('('), close = stat.rfind(')');
  // The state letter starts two characters after ")", so a file that ends before that, or one that
  // could not be read, is rejected.
  if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size())
    return false;
  name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 2));
  rest >> state >> parent;
  return true;
}

}  // namespace

int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  // sin_port stays 0 from the zero-initialisation, so bind lets the kernel choose a free port, and
  // getsockname reads back which one it chose.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  ::close(fd);
  // The socket is closed before returning, so the port is only free at that moment and another
  // process could take it before the application binds it.
  return bound ? ntohs(address.sin_port) : -1;
}

ShippedApp::ShippedApp(const fs::path& home, int inspector_port, const Environment& extra)
    : output_(home / "output.txt"), inspector_port_(inspector_port) {
  pid_ = ::fork();
  // Only the child runs this block. In the parent, pid_ holds the child's id, or -1 when fork
  // failed.
  if (pid_ == 0) {
    const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    ::setenv("GSK_RENDERER", "cairo", 1);
    ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER",
             ("127.0.0.1:" + std::to_string(inspector_port)).c_str(), 1);
    ::unsetenv("QUORIX_STORAGE_MODE");
    // These are set after the fixed variables, so an entry with the same name replaces them.
    for (const auto& [name, value] : extra) ::setenv(name.c_str(), value.c_str(), 1);
    // _exit(127) ends the child when execl fails, without running the parent's destructors or
    // atexit handlers in the copy.
    const std::string exe = std::string(QUORIX_RESOURCE_DIR) + "/quorix-desktop";
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

void ShippedApp::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string ShippedApp::output() const { return read_file(output_); }

int ShippedApp::wait_exit(std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // WNOHANG makes this a poll every 50 ms. Death by SIGTERM, signal 15, reports 143.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

int ShippedApp::signal_and_wait(int signal, std::chrono::seconds deadline) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  return wait_exit(deadline);
}

// Only shown windows: GTK's unmapped client-leader window can carry the application's name too,
// and keys sent to it reach nothing.
std::string ShippedApp::first_window(const std::string& title) const {
  const std::string ids =
      run_output("xdotool search --all --onlyvisible --pid " + std::to_string(pid_) + " --name " +
                 shell_quoted("^" + title + "$") + " 2>/dev/null");
  // xdotool prints one window id per line, and only the first is kept.
  const auto end = ids.find('\n');
  return end == std::string::npos ? std::string() : ids.substr(0, end);
}

bool ShippedApp::has_window(const std::string& title) const { return !first_window(title).empty(); }

std::string ShippedApp::wait_for_window(const std::string& title) const {
  // 200 tries 100 ms apart give about 20 s, plus the time each xdotool call takes.
  for (int i = 0; i < 200; ++i) {
    if (std::string id = first_window(title); !id.empty()) return id;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

host::Json ShippedApp::evaluate(const std::string& expression) const {
  // INSPECT_PAGE_SCRIPT is a string literal joined to its neighbours at compile time, and the
  // expression goes in as one quoted argument.
  const std::string answer =
      run_output("node --no-warnings --experimental-websocket " INSPECT_PAGE_SCRIPT " " +
                 std::to_string(inspector_port_) + " quorix://localhost/index.html " +
                 shell_quoted(expression));
  return host::Json::parse(answer, nullptr, false);
}

int ShippedApp::wait_for_server_port(std::size_t n) const {
  // The whole output file is reread and matched from its start on each try, so ready lines are
  // counted in order. With ports 41000 and then 41002 in the output, n = 2 gives 41002. 300 tries
  // make 30 s.
  static const std::regex ready(R"(\[quorix-server\] .*listening on http://127\.0\.0\.1:(\d+))");
  for (int i = 0; i < 300; ++i) {
    const std::string text = output();
    std::vector<int> ports;
    for (std::sregex_iterator it(text.begin(), text.end(), ready), end; it != end; ++it)
      ports.push_back(std::stoi((*it)[1]));
    if (ports.size() >= n) return ports[n - 1];
    std::this_thread::sleep_for(100ms);
  }
  return -1;
}

pid_t ShippedApp::server_pid() const {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only the numeric entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t parent = 0;
    char state = 0;
    std::string command;
    // The kernel's short process name for node is "node". The first matching child found in
    // directory order wins.
    if (read_stat(std::stoi(name), parent, state, command) && parent == pid_ && command == "node")
      return std::stoi(name);
  }
  return -1;
}

pid_t ShippedApp::wait_for_server() const {
  // The port is not used: this only waits for the ready line before searching /proc.
  wait_for_server_port();
  return server_pid();
}

}  // namespace e2e
