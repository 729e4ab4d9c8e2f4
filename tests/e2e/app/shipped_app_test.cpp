// The shipped executable, started the way a user starts it: its window, its page, its exit.
#include "tests/e2e/support/shipped_app.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/support/display.hpp"
#include "tests/unit/support/temp_dir.hpp"

// Last: Xlib's macros (None, Bool, Status) break gtest and other headers included after it.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

using namespace std::chrono_literals;

namespace {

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
      while ((n = read(fd, buf.data(), buf.size())) > 0)
        response.append(buf.data(), static_cast<std::size_t>(n));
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
  const int port = e2e::free_port();
  quorix_test::TempDir home;
  e2e::ShippedApp app(home.path(), port);

  std::string window = app.wait_for_window("Quorix");
  ASSERT_FALSE(window.empty()) << "no window titled Quorix\n" << app.output();
  // The window is found as soon as it exists; its size settles once it is mapped.
  std::string geometry;
  for (int i = 0; i < 100; ++i) {
    geometry = e2e::run_output("xdotool getwindowgeometry " + window);
    if (geometry.find("Geometry: 1x1") == std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_NE(geometry.find("Geometry: 1280x800"), std::string::npos) << geometry;

  EXPECT_TRUE(inspector_lists(port, "/index.html")) << "the page index.html was not loaded";

  // Closing the only window ends the application with code 0.
  ASSERT_TRUE(send_delete_window(window));
  EXPECT_EQ(app.wait_exit(20s), 0) << app.output();
}

}  // namespace
