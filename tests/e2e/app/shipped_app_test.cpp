// The shipped executable, started the way a user starts it: its window, its page, its exit.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <X11/Xlib.h>

#include "tests/e2e/support/display.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string run_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

// The shipped executable as a child, with its own data home and a page inspector on a port.
class ShippedApp {
 public:
  explicit ShippedApp(int inspector_port) {
    home_ = fs::temp_directory_path() / ("quorix-shipped-" + std::to_string(getpid()));
    fs::create_directories(home_);
    pid_ = fork();
    if (pid_ == 0) {
      setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
      setenv("WEBKIT_INSPECTOR_HTTP_SERVER", ("127.0.0.1:" + std::to_string(inspector_port)).c_str(), 1);
      std::string exe = std::string(QUORIX_RESOURCE_DIR) + "/quorix-desktop";
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ShippedApp() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  pid_t pid() const { return pid_; }

  // Waits for the process to end by itself; its exit code, or -1 after the deadline.
  int wait_exit(std::chrono::seconds deadline) {
    auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

 private:
  fs::path home_;
  pid_t pid_ = -1;
};

// The X window of a process whose title is exactly `title`, waiting up to 20 seconds.
std::string wait_for_window(pid_t pid, const std::string& title) {
  for (int i = 0; i < 200; ++i) {
    std::string ids = run_output("xdotool search --all --pid " + std::to_string(pid) +
                                 " --name '^" + title + "$' 2>/dev/null");
    if (auto end = ids.find('\n'); end != std::string::npos) return ids.substr(0, end);
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

// Asks a window to close the way a window manager's close button does.
bool send_delete_window(const std::string& window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  Status ok = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return ok != 0;
}

// A plain HTTP/1.0 GET on the loopback; the whole response, or "" when nothing answers.
std::string http_get(int port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      std::array<char, 4096> buf;
      ssize_t n;
      while ((n = read(fd, buf.data(), buf.size())) > 0) response.append(buf.data(), static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return response;
}

// The inspector's target list names the pages it serves; waits until `needle` appears.
bool inspector_lists(int port, const std::string& needle) {
  for (int i = 0; i < 150; ++i) {
    std::string page = http_get(port, "/");
    if (page.find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(ShippedApp, OpensMainWindowAndServesTheFrontEnd) {
  e2e::ensure_display();
  const int port = 39200 + getpid() % 500;
  ShippedApp app(port);

  std::string window = wait_for_window(app.pid(), "Quorix");
  ASSERT_FALSE(window.empty()) << "no window titled Quorix";
  // The window is found as soon as it exists; its size settles once it is mapped.
  std::string geometry;
  for (int i = 0; i < 100; ++i) {
    geometry = run_output("xdotool getwindowgeometry " + window);
    if (geometry.find("Geometry: 1x1") == std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_NE(geometry.find("Geometry: 1280x800"), std::string::npos) << geometry;

  EXPECT_TRUE(inspector_lists(port, "/index.html")) << "the page index.html was not loaded";

  // Closing the only window ends the application with code 0.
  ASSERT_TRUE(send_delete_window(window));
  EXPECT_EQ(app.wait_exit(20s), 0);
}

}  // namespace
