#pragma once
// End-to-end harness: runs the real framework (a GTK window with a WebKit page, under Xvfb) with
// test pages served from an in-memory asset table, and collects what the pages report.
//
//   e2e::AppSpec spec;
//   spec.files["/index.html"] = e2e::page(R"(
//     await t.check("echo answers", async () => t.equal(await ipc.invoke("echo", {a: 1}), {a: 1}));
//     t.finish();
//   )");
//   spec.commands = [](host::CommandMessage& m) {          // the scenario's own commands
//     if (m.name != "echo") return false;
//     m.resolver.resolve(std::get<host::Json>(m.payload));
//     return true;
//   };
//   e2e::Outcome out = e2e::run_app(std::move(spec));      // once per process: GTK starts once
//   out.expect_passed({"echo answers"});                   // gtest checks, with the page's detail
//
// Pages load "/harness.js" (e2e::page does it) and get `ipc` (the bridge object) and `t`:
//   t.report(name, ok, detail)   one report (detail: any JSON value)
//   t.check(name, async fn)      ok with fn's value as detail, or failed with the error's text
//   t.equal(actual, expected, what)  compares as JSON text; throws a readable text on a difference
//   t.rejection(promise)         the promise's rejection value; throws when it resolves
//   t.finish(code = 0)           the application exits with that code
// ipc.invoke("bridge_token") answers the window's bridge token, which raw messages posted to
// window.webkit.messageHandlers.quorix_ipc must carry as `token`.
// Page errors and unhandled rejections are reported as failures named "page error".
// The application is made to exit with code 124 when spec.timeout passes.
//
// The process needs a display: DISPLAY is used when set, else the harness starts its own Xvfb.
// GSK_RENDERER defaults to cairo (faster under Xvfb), and XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_STATE_HOME (where window sizes are kept between runs) point into a fresh temporary folder
// unless spec.env sets them.
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "host/builder.hpp"

namespace e2e {

struct Report {
  std::string window;
  std::string name;
  bool ok = false;
  host::Json detail;
};

// A window with this label and title loading `url` (an asset path), at the framework's defaults.
host::WindowConfig window(std::string label, std::string url = "index.html");

struct AppSpec {
  std::string identifier = "com.quorix.e2e";
  std::string version = "1.2.3-e2e";
  std::vector<host::WindowConfig> windows{window("main")};
  std::map<std::string, std::string> files;  // asset key ("/index.html") -> content
  host::Icon icon;                           // the default window icon (none by default)
  host::CommandHook commands;                // "report" and "finish" are the harness's own
  host::SetupHook setup;
  // Registers state or plug-ins on the builder before the application is built.
  std::function<void(host::Builder&)> configure;
  // Called for every run event after the harness has recorded it.
  std::function<host::CloseDecision(host::AppHandle&, const host::RunEvent&)> run_events;
  std::map<std::string, std::string> env;  // set before the application is built
  host::Capability capability;             // none by default: every "plugin:" command is refused
  std::chrono::milliseconds timeout{30000};
};

struct Outcome {
  int exit_code = -1;
  bool timed_out = false;
  std::vector<Report> reports;
  std::vector<host::RunEvent> run_events;

  const Report* find(std::string_view name) const;
  // The run events as readable lines: "Ready", "WindowDestroyed main", "Exit 0".
  std::vector<std::string> run_event_lines() const;
  // gtest expectations: each named report arrived, and every report of that name passed.
  void expect_passed(std::initializer_list<std::string_view> names) const;
  // gtest expectation: no report failed (page errors included).
  void expect_no_failure() const;
};

// An HTML page that loads the harness script, then runs `body` inside an async function.
std::string page(std::string_view body);

// Builds and runs the application; returns when it has exited. Call once per process.
Outcome run_app(AppSpec spec);

// The temporary folder of this run (made by run_app, removed at process exit).
const std::filesystem::path& scratch_dir();

}  // namespace e2e
