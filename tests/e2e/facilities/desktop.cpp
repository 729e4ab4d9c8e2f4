/*
 * Supports the page-facility end-to-end tests. It prepends shared JavaScript helpers to test
 * pages, starts child processes and a private X desktop and session bus, and queries X windows
 * through the xdotool and xprop command-line tools. Children started here are kept in a
 * function-local static list and are killed when the test process exits. The waiting queries poll
 * every 100 ms up to a fixed number of tries, and they report failure as an empty or sentinel
 * value instead of throwing.
 */
#include "desktop.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <thread>

#include "tests/e2e/support/display.hpp"
#include "tests/e2e/support/harness.hpp"

namespace e2e_facilities {
namespace {

using namespace std::chrono_literals;

// The children live as long as the test process.
std::vector<std::unique_ptr<Child>>& keep() {
  // A function-local static is destroyed at process exit, and then each `Child` destructor sends
  // SIGTERM and reaps its process.
  static std::vector<std::unique_ptr<Child>> children;
  return children;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// This text is placed ahead of every facility page's body, so a body can call P, sleep, until and
// rejects. `until` makes 60 tries at 100 ms, about 6 s.
constexpr const char* kPageHelpers = R"js(
const P = (name, args) => ipc.invoke("plugin:" + name, args || {});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (what, probe, ok) => {
  let last;
  for (let i = 0; i < 60; i++) {
    last = await probe();
    if (ok(last)) return last;
    await sleep(100);
  }
  throw what + " did not happen: " + JSON.stringify(last);
};
const rejects = async (promise, text) => {
  const error = await t.rejection(promise);
  if (!String(error).includes(text)) throw "expected a rejection with " + JSON.stringify(text) + ", got " + error;
  return error;
};
)js";

}  // namespace

std::string facility_page(std::string_view body) {
  return e2e::page(std::string(kPageHelpers) + std::string(body));
}

Child::Child(std::vector<std::string> argv) {
  // If fork fails, `pid_` is -1 and the destructor does nothing.
  pid_ = fork();
  if (pid_ == 0) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. `_exit` leaves the child without running the parent's exit
    // handlers or destructors, and 127 is the exit status a shell uses for a command it cannot
    // run.
    _exit(127);
  }
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waiting after the signal reaps the child, so it does not linger as a zombie.
    waitpid(pid_, nullptr, 0);
  }
}

bool start_private_desktop() {
  // With DISPLAY cleared, `ensure_display` does not reuse an outside display, and openbox then
  // runs on the display it sets up.
  unsetenv("DISPLAY");
  e2e::ensure_display();
  keep().push_back(std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"}));
  // 100 tries at 100 ms give the 10 s limit. The window manager counts as started once the root
  // window carries `_NET_SUPPORTING_WM_CHECK`.
  for (int i = 0; i < 100; ++i) {
    if (run_output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
        std::string::npos)
      return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::string start_private_session_bus() {
  std::string out =
      run_output("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null");
  auto newline = out.find('\n');
  if (newline == std::string::npos) return {};
  std::string address = out.substr(0, newline);
  // `atoi` gives 0 for unreadable text, so the pid > 0 test skips registering the cleanup.
  pid_t pid = static_cast<pid_t>(std::atoi(out.c_str() + newline + 1));
  if (pid > 0) {
    static std::vector<pid_t> buses;
    buses.push_back(pid);
    // Each successful call adds one more handler, and every handler sends SIGTERM to all the buses
    // recorded so far.
    std::atexit([] {
      for (pid_t p : buses) kill(p, SIGTERM);
    });
  }
  // The third argument, 1, overwrites any address already set, so later children of this process
  // use the private bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return address;
}

std::string find_x_window(const std::string& title) {
  for (int i = 0; i < 100; ++i) {
    // The title goes between ^ and $, so xdotool only reports names that match it as a whole
    // pattern. Only visible windows count.
    std::string ids =
        run_output("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
    // Several windows may match. The first id printed is the one returned.
    if (auto end = ids.find('\n'); end != std::string::npos) return ids.substr(0, end);
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

bool x_window_gone(const std::string& title) {
  // 50 tries at 100 ms gives the five seconds stated for this wait.
  for (int i = 0; i < 50; ++i) {
    if (run_output("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").empty()) {
      return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::string x_window_size(const std::string& id) {
  std::smatch match;
  std::string text = run_output("xdotool getwindowgeometry " + id + " 2>/dev/null");
  static const std::regex geometry("Geometry: (\\d+x\\d+)");
  // Returns xdotool's raw output when no size is found, so a failing comparison shows what was
  // printed.
  return std::regex_search(text, match, geometry) ? match[1].str() : text;
}

std::pair<int, int> x_window_position(const std::string& id) {
  std::smatch match;
  std::string text = run_output("xdotool getwindowgeometry " + id + " 2>/dev/null");
  // The pattern accepts a leading minus because a window can sit partly off screen.
  static const std::regex position("Position: (-?\\d+),(-?\\d+)");
  if (!std::regex_search(text, match, position)) return {-1, -1};
  return {std::stoi(match[1].str()), std::stoi(match[2].str())};
}

std::string x_window_state(const std::string& id) {
  return trimmed(run_output("xprop -id " + id + " _NET_WM_STATE 2>/dev/null"));
}

// Empty when xdotool reports no active window.
std::string x_active_window() { return trimmed(run_output("xdotool getactivewindow 2>/dev/null")); }

}  // namespace e2e_facilities
