#pragma once
// What the page-facility tests need around the application: a private X server with a real
// window manager (keeping above, full screen and focus are the window manager's work), a private
// session bus, and questions to the X server asked with the X tools, as an outside observer.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/support/run_output.hpp"

namespace e2e_facilities {

using e2e::run_output;

// A test page (see e2e::page) that also has the helpers the facility pages share:
//   P(name, args)                  invokes "plugin:" + name
//   sleep(ms)
//   until(what, probe, ok)          polls probe() every 100 ms until ok(value), 6 s at most
//   rejects(promise, text)          the rejection, which must contain text
std::string facility_page(std::string_view body);

// A child process started with execvp, killed and reaped when the object goes.
class Child {
 public:
  explicit Child(std::vector<std::string> argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Replaces DISPLAY with a private Xvfb and starts openbox on it; false when the window manager
// did not announce itself within 10 seconds.
bool start_private_desktop();

// Starts a private session bus and points DBUS_SESSION_BUS_ADDRESS at it; empty on failure.
std::string start_private_session_bus();

// The X window id of the toplevel whose name is exactly `title`, waiting up to 10 seconds; "".
std::string find_x_window(const std::string& title);
// Whether no visible window is titled `title` any more, within five seconds.
bool x_window_gone(const std::string& title);

// "WIDTHxHEIGHT" of an X window as the X server has it.
std::string x_window_size(const std::string& id);
// {x, y} of an X window's top-left corner on the screen; {-1, -1} when unknown.
std::pair<int, int> x_window_position(const std::string& id);
// The atoms of the window's _NET_WM_STATE, as xprop prints them.
std::string x_window_state(const std::string& id);
// The id of the window the window manager calls active ("" when none).
std::string x_active_window();

}  // namespace e2e_facilities
