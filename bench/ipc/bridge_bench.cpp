// The bridge against bare WebKitGTK in the same process and event loop:
//   (1) round trip of a small command vs a script message with reply;
//   (2) a 40 MB raw-byte answer reaching the page as an ArrayBuffer vs a custom-scheme request
//       of the same bytes (fetch, the bridge's own way, and XMLHttpRequest).
// Rounds alternate between the two sides; each figure is the median over the rounds. Both sides
// byte responses are marked no-store, so every request really reaches its scheme handler.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "bench/ipc/bare_view.hpp"
#include "host/builder.hpp"
#include "tests/e2e/support/display.hpp"
#include "tests/e2e/support/memory_assets.hpp"

namespace {

// 40 << 20 is 41943040 bytes, the exact byteLength that bench.blob checks in the page, so changing
// one without the other makes every blob step throw "wrong blob".
constexpr std::size_t kBlobSize = 40u << 20;
// Each timed figure gets this many samples; with 7, median() picks index 3 of the sorted list, the
// fourth smallest.
constexpr int kRounds = 7;
// In each timed round-trip step the page awaits this many calls one after another and reports the
// mean milliseconds per call.
constexpr int kRoundTrips = 2000;

// The same functions in both pages; `call` and `fetchBlob` are each side's own way.
constexpr const char* kBenchScript = R"js(
window.bench = {
  async roundtrip(n) {
    const t0 = performance.now();
    for (let i = 0; i < n; ++i) await call(i);
    return (performance.now() - t0) / n;
  },
  async blob(how) {
    const t0 = performance.now();
    const buffer = await fetchBlob(how);
    const ms = performance.now() - t0;
    if (!(buffer instanceof ArrayBuffer) || buffer.byteLength !== 41943040) throw "wrong blob";
    if (new Uint8Array(buffer)[12345] !== 12345 % 251) throw "wrong content";
    return ms;
  },
};
)js";

// fetchBlob takes no argument here, so "bench.blob()" works on this side; the closing "ready"
// invoke is one of the two that start the plan.
constexpr const char* kFrameworkPage = R"(<!doctype html><script src="bench.js"></script><script>
const ipc = window.__QUORIX_IPC__;
const call = (i) => ipc.invoke("ping", { i });
const fetchBlob = () => ipc.invoke("blob", {});
const result = (name, ms) => ipc.invoke("result", { name, ms });
ipc.invoke("ready", {});
</script>)";

// Each post resolves with the handler's reply; fetchBlob uses fetch only for "fetch" and
// XMLHttpRequest for anything else, and result sends JSON text that the bare handler parses.
constexpr const char* kBarePage = R"(<!doctype html><script src="bench.js"></script><script>
const post = (text) => window.webkit.messageHandlers.bare.postMessage(text);
const call = (i) => post("ping");
const fetchBlob = (how) => how === "fetch"
  ? fetch("bare://localhost/blob").then((r) => r.arrayBuffer())
  : new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open("GET", "bare://localhost/blob");
      request.responseType = "arraybuffer";
      request.onload = () => resolve(request.response);
      request.onerror = reject;
      request.send();
    });
const result = (name, ms) => post(JSON.stringify({ name, ms }));
post("ready");
</script>)";

// `framework` picks which window evaluates `script`.
struct Step {
  bool framework;
  std::string name;  // "" for a warm-up whose figure is not kept
  std::string script;
};

// State shared by both sides' handlers; steps run strictly one at a time: next() starts a step,
// its result message reaches record(), and record() calls next().
struct Bench {
  host::AppHandle* app = nullptr;
  // Counts "ready" messages from both pages; the first step starts only when the second one
  // arrives.
  int ready = 0;
  std::deque<Step> steps;
  std::map<std::string, std::vector<double>> figures;
  // One buffer per framework blob step, each handed over once, so there must be as many as such
  // steps in the plan (one warm-up plus kRounds, see below).
  std::vector<host::Bytes> blobs;  // prepared answers, so the command only hands one over
  // Name of the step in flight, used only in the failure message.
  std::string running;

  // An empty queue ends the app with code 0, which lets main go on to print the medians.
  void next() {
    if (steps.empty()) {
      app->exit(0);
      return;
    }
    Step step = std::move(steps.front());
    steps.pop_front();
    running = step.name;
    // The step's script resolves to milliseconds; success reports them under the step's name
    // (JSON-encoded into a JS string literal), and a rejection reports name 'error' with a string,
    // which record() treats as a failure.
    std::string script = step.script + ".then((ms) => result(" + host::Json(step.name).dump() +
                         ", ms), (e) => result('error', String(e)))";
    if (step.framework) {
      app->find_window("main")->eval_script(script);
    } else {
      bare_eval(script);
    }
  }
  void record(const std::string& name, const host::Json& ms) {
    // A non-number ms, such as the error string, aborts the whole benchmark with exit code 1.
    if (!ms.is_number()) {
      std::fprintf(stderr, "step %s failed: %s\n", running.c_str(), ms.dump().c_str());
      std::exit(1);
    }
    // Warm-up steps have an empty name: they run and chain to the next step but add no figure.
    if (!name.empty()) figures[name].push_back(ms.get<double>());
    next();
  }
  bench::BareEval bare_eval;
};

// Takes the vector by value so the caller's figures stay unsorted; for even sizes this picks the
// upper middle, and an empty list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  e2e::ensure_display();
  // The last argument 0 keeps a renderer the caller already set in the environment.
  setenv("GSK_RENDERER", "cairo", 0);

  // Static so the files live for the whole program, as open_bare_window requires for the window's
  // lifetime.
  static std::map<std::string, std::string> bare_files;
  std::string blob(kBlobSize, '\0');
  // Byte i holds i % 251; for example byte 12345 holds 12345 - 49 * 251 = 46, the value the page
  // checks.
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i % 251);
  bare_files["/bench.js"] = kBenchScript;
  bare_files["/index.html"] = kBarePage;
  bare_files["/blob"] = blob;

  Bench bench;
  // kRounds + 1 copies: one for the framework warm-up blob step and one per timed round.
  for (int i = 0; i < kRounds + 1; ++i) bench.blobs.emplace_back(blob.begin(), blob.end());

  auto plan = [&](bool fw, std::string name, std::string script) {
    bench.steps.push_back({fw, std::move(name), std::move(script)});
  };
  // Warm-ups for each side and each byte path, run before any timed step.
  plan(true, "", "bench.roundtrip(200)");
  plan(false, "", "bench.roundtrip(200)");
  plan(true, "", "bench.blob()");
  plan(false, "", "bench.blob('xhr')");
  plan(false, "", "bench.blob('fetch')");
  // The side that goes first swaps every round: r = 0 runs framework then bare, r = 1 runs bare
  // then framework.
  for (int r = 0; r < kRounds; ++r) {
    std::string n = std::to_string(kRoundTrips);
    plan(r % 2 == 0, r % 2 == 0 ? "framework round trip" : "bare round trip",
         "bench.roundtrip(" + n + ")");
    plan(r % 2 != 0, r % 2 != 0 ? "framework round trip" : "bare round trip",
         "bench.roundtrip(" + n + ")");
  }
  for (int r = 0; r < kRounds; ++r) {
    plan(true, "framework bytes", "bench.blob()");
    plan(false, "bare xhr bytes", "bench.blob('xhr')");
    plan(false, "bare fetch bytes", "bench.blob('fetch')");
  }

  host::AppContext context;
  context.identity.identifier = "com.quorix.bench";
  context.windows.emplace_back();
  context.windows.back().label = "main";
  context.assets = std::make_shared<e2e::MemoryAssets>(std::map<std::string, std::string>{
      {"/index.html", kFrameworkPage}, {"/bench.js", kBenchScript}});

  host::Builder builder;
  // Returning false leaves command names other than these four unhandled.
  builder.invoke_handler([&bench](host::CommandMessage& m) {
    if (m.name == "ping") {
      m.resolver.resolve(host::Json{{"pong", true}});
    } else if (m.name == "blob") {
      // Moves a prepared buffer out and drops its slot, so the command does no copying or filling
      // of its own.
      m.resolver.resolve_bytes(std::move(bench.blobs.back()));
      bench.blobs.pop_back();
    } else if (m.name == "ready") {
      m.resolver.resolve(nullptr);
      if (++bench.ready == 2) bench.next();
    } else if (m.name == "result") {
      m.resolver.resolve(nullptr);
      // The page sends { name, ms }; a missing name becomes "", which record() keeps no figure
      // for.
      const host::Json& args = std::get<host::Json>(m.payload);
      bench.record(args.value("name", ""), args["ms"]);
    } else {
      return false;
    }
    return true;
  });
  builder.setup([&bench](host::AppHandle& app) {
    bench.app = &app;
    // The bare window opens from setup, so both pages load under the same event loop; either
    // page's "ready" can be the second.
    bench.bare_eval = bench::open_bare_window(
        &bare_files, "index.html", [&bench](const std::string& message) -> std::string {
          // The reply "pong" resolves the page's postMessage promise, completing one round trip.
          if (message == "ping") return "pong";
          if (message == "ready") {
            if (++bench.ready == 2) bench.next();
          } else {
            // Parsed with exceptions off, so malformed text does not throw here.
            host::Json result = host::Json::parse(message, nullptr, false);
            bench.record(result.value("name", ""), result["ms"]);
          }
          // "ready" and result messages get an empty reply.
          return "";
        });
  });
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 1;
  }
  // A non-zero code, such as a failed step, returns before any figure is printed.
  int code = (*app)->run_returning({});
  if (code != 0) return code;

  // Prints framework median over baseline median; 1.2 means 20 percent slower, and the aim is
  // printed, not checked.
  auto ratio_line = [&](const char* what, const std::string& ours, const std::string& base,
                        double aim) {
    double a = median(bench.figures[ours]), b = median(bench.figures[base]);
    std::printf("%-34s %9.3f ms  vs %-18s %9.3f ms  ratio %.2fx (aim <= %.2fx)\n", what, a,
                base.c_str(), b, a / b, aim);
  };
  std::printf("IPC bridge, medians of %d rounds\n", kRounds);
  ratio_line("small command round trip", "framework round trip", "bare round trip", 1.2);
  // Both bare byte paths are compared against the same framework figure.
  ratio_line("40 MB byte answer (ArrayBuffer)", "framework bytes", "bare xhr bytes", 1.2);
  ratio_line("40 MB byte answer (ArrayBuffer)", "framework bytes", "bare fetch bytes", 1.2);
  return 0;
}
