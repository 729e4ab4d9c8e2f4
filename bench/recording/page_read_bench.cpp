// recording_read_session of a one-hour session (720 parts, about 43 MB) until the page holds it
// as an ArrayBuffer, against a bare custom-scheme load of one file of the same size by the page.
// Runs the real framework under Xvfb (a private one when DISPLAY is unset).
#include <cstdio>
#include <random>

#include "core/data_dir/state.hpp"
#include "core/recording/store.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "tests/e2e/support/harness.hpp"

namespace {

// The script runs each of the four loads 16 times, and the start of each round moves one load
// along. With four names, i = 4..7 picks indices 1, 2, 3, 0. Every result must be an ArrayBuffer
// of exactly 43,200,000 bytes (720 × 60,000). The command, XHR and fetch results must also agree
// with the first one checked on every 1,000,003rd byte. The per-load medians in milliseconds go
// back as the "timings" report.
constexpr const char* kPage = R"js(
const xhr = (url) => new Promise((resolve, reject) => {
  const r = new XMLHttpRequest();
  r.open("GET", url);
  r.responseType = "arraybuffer";
  r.onload = () => (r.status === 200 ? resolve(r.response) : reject("status " + r.status));
  r.onerror = () => reject("xhr failed");
  r.send();
});
const median = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
const time = async (f) => { const t0 = performance.now(); const v = await f(); return [performance.now() - t0, v]; };
// The three loads take turns, so the page's garbage collection of the previous buffers falls on
// each of them alike.
const loads = {
  command: () => ipc.invoke("recording_read_session", { sessionId: "rec_hour" }),
  memory: () => ipc.invoke("bytes_in_memory", {}),
  // A fresh query each time: WebKit would otherwise answer a repeated URL from its cache.
  xhr: () => xhr("/hour.bin?n=" + Math.random()),
  fetch: async () => (await fetch("/hour.bin?n=" + Math.random())).arrayBuffer(),
};
const names = Object.keys(loads);
const runs = Object.fromEntries(names.map((n) => [n, []]));
let reference = null;
for (let i = 0; i < 16 * names.length; i++) {
  const name = names[(i + Math.floor(i / names.length)) % names.length];
  const [ms, buffer] = await time(loads[name]);
  if (!(buffer instanceof ArrayBuffer) || buffer.byteLength !== 43200000) {
    throw new Error(name + " did not arrive whole: " + String(buffer && buffer.byteLength));
  }
  if (name !== "memory") {
    const bytes = new Uint8Array(buffer);
    const sample = [];
    for (let k = 0; k < bytes.length; k += 1000003) sample.push(bytes[k]);
    if (reference === null) reference = sample.join();
    else if (reference !== sample.join()) throw new Error(name + " gave other bytes");
  }
  runs[name].push(ms);
}
await t.report("timings", true, Object.fromEntries(names.map((n) => [n, median(runs[n])])));
t.finish();
)js";

}  // namespace

// The session is written into the store as 720 parts, and the same bytes, joined in order, are
// served to the page as /hour.bin, so both paths deliver identical content.
int main() {
  constexpr int kParts = 720;
  constexpr std::size_t kChunk = 60'000;
  const auto data =
      std::filesystem::temp_directory_path() / ("quorix-bench-page-" + std::to_string(::getpid()));
  std::filesystem::remove_all(data);
  // The fixed seed 7 gives the same bytes on every run.
  std::mt19937 random(7);
  std::string whole;
  whole.reserve(kParts * kChunk);
  std::vector<std::uint8_t> chunk(kChunk);
  for (int seq = 0; seq < kParts; ++seq) {
    for (auto& b : chunk)
      b = static_cast<std::uint8_t>(random());  // encoded audio does not compress
    // Each chunk becomes its own part under its seq; a failed write ends the program with 1 before
    // the app is started.
    if (!core::write_session_chunk(data, "rec_hour", static_cast<std::uint32_t>(seq), chunk))
      return 1;
    // Appending in seq order keeps the served file equal to the joined session byte for byte,
    // which the page's sampling checks.
    whole.append(chunk.begin(), chunk.end());
  }

  e2e::AppSpec spec;
  spec.files["/index.html"] = e2e::page(kPage);
  spec.files["/hour.bin"] = std::move(whole);
  spec.timeout = std::chrono::seconds(120);
  // The app's EffectiveDataDir state is registered and pointed at the directory the parts were
  // written to, before any command runs.
  spec.setup = [&data](host::AppHandle& app) {
    app.state().manage<core::EffectiveDataDir>();
    app.state<core::EffectiveDataDir>().set(data);
  };
  // The framework's own bytes answer without the store: what the command costs beyond reading.
  static const host::Bytes in_memory(
      std::vector<std::uint8_t>(spec.files["/hour.bin"].begin(), spec.files["/hour.bin"].end()));
  // The lambda captures nothing and can still reach in_memory because it is a static local.
  // bytes_in_memory is answered from it; every other name goes to the normal dispatcher.
  spec.commands = [](host::CommandMessage& m) {
    if (m.name != "bytes_in_memory") return app::dispatch_command(m);
    m.resolver.resolve_bytes(in_memory);
    return true;
  };
  e2e::Outcome out = e2e::run_app(std::move(spec));
  // The scratch directory is removed as soon as the app has exited, before the results are
  // inspected.
  std::filesystem::remove_all(data);

  // Without a timings report the page threw or timed out, so every report it did send is printed
  // to stderr with the exit and timeout state.
  const e2e::Report* timings = out.find("timings");
  if (timings == nullptr) {
    for (const auto& r : out.reports)
      std::fprintf(stderr, "%s: %s\n", r.name.c_str(), r.detail.dump().c_str());
    std::fprintf(stderr, "no timings (exit %d, timed out %d)\n", out.exit_code, out.timed_out);
    return 1;
  }
  // The detail object holds one median in milliseconds per load name, as the page computed it.
  const double command = timings->detail["command"], memory = timings->detail["memory"];
  const double xhr = timings->detail["xhr"], fetch = timings->detail["fetch"];
  std::printf(
      "one-hour session (%d parts, %zu bytes) to an ArrayBuffer in the page, median of 16\n",
      kParts, kParts * kChunk);
  std::printf("  bare custom-scheme XHR of one file (baseline) %8.1f ms\n", xhr);
  std::printf("  bare custom-scheme fetch of one file           %8.1f ms\n", fetch);
  // Ratios are taken against the XHR median, the baseline.
  std::printf("  bytes answer from memory (no store)            %8.1f ms  (%.2fx XHR)\n", memory,
              memory / xhr);
  std::printf(
      "  recording_read_session                         %8.1f ms  (%.2fx XHR, %.2fx fetch)\n",
      command, command / xhr, command / fetch);
  return 0;
}
