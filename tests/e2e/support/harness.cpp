/*
 * Runs one real application per process for an end-to-end scenario. run_app sets display and
 * environment, serves the spec's files plus the harness script from memory, and handles the
 * harness's own commands (report, bridge_token, finish) before the scenario's. It records every
 * run event before passing it to the scenario hook. Reports and run events accumulate in an
 * Outcome written only on the main thread, and its methods turn them into gtest expectations
 * afterwards. A Deadline thread exits the application with 124 if spec.timeout passes first.
 */
#include "tests/e2e/support/harness.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "host/src/gtk/app.hpp"
#include "host/src/gtk/bridge.hpp"
#include "host/src/gtk/window.hpp"
#include "tests/e2e/support/display.hpp"
#include "tests/e2e/support/memory_assets.hpp"

namespace e2e {
namespace {

// report resolves once the shell has answered. check turns a throw into a failed report with the
// error's text. equal compares JSON.stringify output, so key order counts and undefined members
// vanish. Page errors become failed "page error" reports, which expect_no_failure catches.
constexpr const char* kHarnessScript = R"js(
window.ipc = window.__QUORIX_IPC__;
window.t = (() => {
  const text = (value) => typeof value === "string" ? value
    : value instanceof Error ? (value.message + "\n" + value.stack) : JSON.stringify(value);
  const report = (name, ok, detail) =>
    ipc.invoke("report", { name, ok: !!ok, detail: detail === undefined ? null : detail });
  const check = async (name, body) => {
    try {
      const value = await body();
      await report(name, true, value === undefined ? null : value);
    } catch (error) {
      await report(name, false, text(error));
    }
  };
  const equal = (actual, expected, what) => {
    const a = JSON.stringify(actual), e = JSON.stringify(expected);
    if (a !== e) throw (what || "value") + ": expected " + e + ", got " + a;
    return actual;
  };
  const rejection = async (promise) => {
    let value;
    try { value = await promise; } catch (error) { return error; }
    throw "expected a rejection, got " + JSON.stringify(value);
  };
  const finish = (code) => ipc.invoke("finish", { code: code || 0 });
  window.addEventListener("error", (e) => report("page error", false, String(e.message)));
  window.addEventListener("unhandledrejection", (e) => report("page error", false, text(e.reason)));
  return { report, check, equal, rejection, finish };
})();
)js";

// mkdtemp rewrites XXXXXX in place, so it needs the writable buffer of pattern, which then holds
// the created path.
std::filesystem::path make_scratch_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorix-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The error_code overload keeps a failed removal at process exit from throwing.
void remove_scratch_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_dir(), ignored);
}

// Makes the application exit with 124 unless it ended first.
class Deadline {
 public:
  // The predicate makes the wait end early only when done_ is set, covering spurious wakeups and a
  // done_ set before the wait began. On timeout, the exit is requested from this thread.
  Deadline(host::AppHandle& app, std::chrono::milliseconds after)
      : thread_([this, &app, after] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, after, [this] { return done_; })) {
            fired_ = true;
            app.exit(124);
          }
        }) {}
  // Setting done_ under the lock before notifying means the thread either sees it on its check or
  // gets the notification. join then guarantees the thread no longer touches app.
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  // Atomic because the deadline thread writes it while the main thread reads it through fired().
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace

const std::filesystem::path& scratch_dir() {
  // Made once on first use; the atexit removal is registered only after the folder exists.
  static const std::filesystem::path dir = [] {
    auto made = make_scratch_dir();
    std::atexit(remove_scratch_dir);
    return made;
  }();
  return dir;
}

host::WindowConfig window(std::string label, std::string url) {
  host::WindowConfig config;
  // The title is copied before label is moved from.
  config.title = label;
  config.label = std::move(label);
  config.url = std::move(url);
  return config;
}

// A module script allows top-level await in the body. The classic harness.js in the head runs
// first, so ipc and t exist when the body starts.
std::string page(std::string_view body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><script src=\"harness.js\"></script>"
         "</head><body><script type=\"module\">\n" +
         std::string(body) + "\n</script></body></html>";
}

const Report* Outcome::find(std::string_view name) const {
  for (const Report& r : reports)
    if (r.name == name) return &r;
  return nullptr;
}

std::vector<std::string> Outcome::run_event_lines() const {
  std::vector<std::string> lines;
  for (const host::RunEvent& e : run_events) {
    switch (e.kind) {
      case host::RunEventKind::Ready:
        lines.push_back("Ready");
        break;
      case host::RunEventKind::QuitRequested:
        lines.push_back("QuitRequested");
        break;
      case host::RunEventKind::ExitRequested:
        lines.push_back("ExitRequested " + std::to_string(e.exit_code));
        break;
      case host::RunEventKind::Exit:
        lines.push_back("Exit " + std::to_string(e.exit_code));
        break;
      case host::RunEventKind::WindowCloseRequested:
        lines.push_back("WindowCloseRequested " + e.label);
        break;
      case host::RunEventKind::WindowDestroyed:
        lines.push_back("WindowDestroyed " + e.label);
        break;
    }
  }
  return lines;
}

// Every report carrying the name must be ok, not just the first. A missing one notes a timeout,
// since that usually explains it.
void Outcome::expect_passed(std::initializer_list<std::string_view> names) const {
  for (std::string_view name : names) {
    bool seen = false;
    for (const Report& r : reports) {
      if (r.name != name) continue;
      seen = true;
      EXPECT_TRUE(r.ok) << "page check \"" << name << "\" failed in window " << r.window << ": "
                        << (r.detail.is_string() ? r.detail.get<std::string>() : r.detail.dump());
    }
    EXPECT_TRUE(seen) << "page check \"" << name << "\" never reported"
                      << (timed_out ? " (the application timed out)" : "");
  }
}

void Outcome::expect_no_failure() const {
  for (const Report& r : reports) {
    EXPECT_TRUE(r.ok) << "page check \"" << r.name << "\" failed in window " << r.window << ": "
                      << (r.detail.is_string() ? r.detail.get<std::string>() : r.detail.dump());
  }
}

Outcome run_app(AppSpec spec) {
  ensure_display();
  // Overwrite 0 keeps a GSK_RENDERER the caller already set.
  setenv("GSK_RENDERER", "cairo", 0);
  // Skipped when spec.env names the variable, because the next loop sets it from spec.env anyway.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    if (spec.env.contains(name)) continue;
    auto dir = scratch_dir() / name;
    std::filesystem::create_directories(dir);
    setenv(name, dir.c_str(), 1);
  }
  for (const auto& [name, value] : spec.env) setenv(name.c_str(), value.c_str(), 1);

  // try_emplace lets a spec that supplies its own /harness.js keep it.
  spec.files.try_emplace("/harness.js", kHarnessScript);
  host::AppContext context;
  context.identity.product_name = "E2E";
  context.identity.identifier = spec.identifier;
  context.identity.version = spec.version;
  context.windows = spec.windows;
  context.default_window_icon = spec.icon;
  context.assets = std::make_shared<MemoryAssets>(spec.files);
  context.capability = spec.capability;

  // Only the main thread touches the outcome: commands and run events arrive there.
  Outcome outcome;
  host::Builder builder;
  // The scenario hook is copied in; outcome is captured by reference and outlives run_returning.
  builder.invoke_handler([&outcome, commands = spec.commands](host::CommandMessage& m) {
    if (m.name == "report") {
      const host::Json& args = std::get<host::Json>(m.payload);
      outcome.reports.push_back(Report{m.window_label, args.value("name", ""),
                                       args.value("ok", false),
                                       args.value("detail", host::Json())});
      m.resolver.resolve(nullptr);
      return true;
    }
    // The window's bridge token, for pages that post raw messages to the shell.
    if (m.name == "bridge_token") {
      // A null window, for an unknown label, answers an empty token.
      auto window = dynamic_cast<host::gtk::App&>(*m.app).find_web_window(m.window_label);
      m.resolver.resolve(window ? host::gtk::bridge_token(window->view()) : "");
      return true;
    }
    if (m.name == "finish") {
      m.app->exit(std::get<host::Json>(m.payload).value("code", 0));
      m.resolver.resolve(nullptr);
      return true;
    }
    // Without a scenario hook this is false, leaving the command unhandled.
    return commands && commands(m);
  });
  if (spec.setup) builder.setup(spec.setup);
  if (spec.configure) spec.configure(builder);

  auto app = std::move(builder).build(std::move(context));
  // A failed build becomes a gtest failure, and the outcome keeps exit_code -1 with no reports.
  if (!app) {
    ADD_FAILURE() << app.error();
    return outcome;
  }
  // Built after the app so it has a handle; it is destroyed only when run_app returns.
  Deadline deadline((*app)->handle(), spec.timeout);
  outcome.exit_code = (*app)->run_returning(
      [&outcome, hook = spec.run_events](host::AppHandle& handle, const host::RunEvent& event) {
        outcome.run_events.push_back(event);
        return hook ? hook(handle, event) : host::CloseDecision::Proceed;
      });
  outcome.timed_out = deadline.fired();
  return outcome;
}

}  // namespace e2e
