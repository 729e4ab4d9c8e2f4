// How long the system-audio capture goes without sound when the default output changes: from the
// moment the default sink is changed to the first buffer from the new default's monitor. The
// baseline, in the same run, is a capture started afresh on an output that nothing records, as
// the new default was: from asking for the default output to its first buffer.
//
// Needs a PulseAudio server (PULSE_SERVER, as scripts/services.sh starts one). It loads two null
// sinks of its own, switches the default between them, and at the end makes the old default the
// default again and unloads its sinks.
// Usage: capture_switch_bench [switches (default 40)]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/support/process_output.hpp"
#include "platform/linux/pulse_capture.hpp"
#include "platform/linux/pulse_connection.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

[[noreturn]] void fail(const std::string& what) {
  fmt::print(stderr, "capture_switch_bench: {}\n", what);
  std::exit(1);
}

std::string pactl(const std::vector<std::string>& args) {
  auto out = core::run_process_output("pactl", args);
  if (!out || !out->success) fail("pactl " + args.front() + " failed");
  std::string text = out->stdout_bytes;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Makes `sink` the default through the bench's own connection; the moment it was asked.
Clock::time_point set_default_sink(platform::PulseConnection& connection, const std::string& sink) {
  struct Done {
    platform::PulseConnection* connection;
    bool done = false;
  } done{&connection};
  pa_operation* operation = nullptr;
  Clock::time_point asked;
  {
    platform::PulseConnection::Lock lock(connection);
    asked = Clock::now();
    operation = pa_context_set_default_sink(
        connection.context(), sink.c_str(),
        [](pa_context*, int, void* data) {
          auto* d = static_cast<Done*>(data);
          d->done = true;
          d->connection->notify();
        },
        &done);
  }
  if (operation == nullptr) fail("the server refused to change the default sink");
  const bool answered = connection.wait_until([&] { return done.done; }, Clock::now() + 5s);
  platform::PulseConnection::Lock lock(connection);
  if (!done.done) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  if (!answered) fail("the server did not change the default sink");
  return asked;
}

// When a capture's first buffer, or its first buffer after a change of output, came.
class Arrivals {
 public:
  core::SourceHandlers handlers() {
    return core::SourceHandlers{
        .buffer = [this](const core::AudioBuffer&) { mark(first_buffer_); },
        .gap = [this](Clock::time_point) { mark(resumed_); },
    };
  }
  void expect_resume() {
    std::lock_guard lock(mutex_);
    resumed_.reset();
  }
  Clock::time_point wait_first_buffer() { return wait(first_buffer_); }
  Clock::time_point wait_resumed() { return wait(resumed_); }

 private:
  void mark(std::optional<Clock::time_point>& when) {
    std::lock_guard lock(mutex_);
    if (!when) when = Clock::now();
    changed_.notify_all();
  }
  Clock::time_point wait(std::optional<Clock::time_point>& when) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 5s, [&] { return when.has_value(); })) {
      fail("no buffer within 5 s");
    }
    return *when;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> first_buffer_, resumed_;
};

std::unique_ptr<core::CaptureSource> started_capture(platform::PulseCaptureService& service,
                                                     Arrivals& arrivals) {
  auto source = service.first_capturable_output(5s);
  if (!source) fail("no capturable output");
  if (!(*source)->attach(arrivals.handlers())) fail("the capture could not attach");
  if ((*source)->start(5s) != core::StartOutcome::Started) fail("the capture did not start");
  return std::move(*source);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    fmt::print(stderr,
               "capture_switch_bench: PULSE_SERVER is not set; start the server with "
               "scripts/services.sh (start_pulseaudio)\n");
    return 2;
  }
  const int switches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const std::string previous = pactl({"get-default-sink"});
  const std::string sinks[] = {"quorix_bench_switch_a", "quorix_bench_switch_b"};
  std::vector<std::string> modules;
  for (const std::string& sink : sinks) {
    modules.push_back(
        pactl({"load-module", "module-null-sink", "sink_name=" + sink, "norewinds=1"}));
  }
  auto connection = platform::PulseConnection::open(Clock::now() + 5s);
  if (!connection) fail("cannot connect to the server");
  set_default_sink(**connection, sinks[0]);

  platform::PulseCaptureService service;
  std::vector<double> switch_ms, fresh_ms;
  for (int i = 0; i < switches; ++i) {
    const std::string& from = sinks[i % 2];
    const std::string& to = sinks[(i + 1) % 2];
    // Following: a capture on one sink while the default moves to the other, idle one.
    set_default_sink(**connection, from);
    Arrivals following;
    auto capture = started_capture(service, following);
    (void)following.wait_first_buffer();
    std::this_thread::sleep_for(200ms);
    following.expect_resume();
    const Clock::time_point asked = set_default_sink(**connection, to);
    switch_ms.push_back(ms_between(asked, following.wait_resumed()));
    capture->stop(5s);

    // Afresh: a new capture on the sink just left, which nothing records any more.
    set_default_sink(**connection, from);
    std::this_thread::sleep_for(200ms);
    Arrivals fresh;
    const Clock::time_point begin = Clock::now();
    auto afresh = started_capture(service, fresh);
    fresh_ms.push_back(ms_between(begin, fresh.wait_first_buffer()));
    afresh->stop(5s);
  }

  set_default_sink(**connection, previous);
  for (const std::string& module : modules) pactl({"unload-module", module});

  const auto spread = [](const std::vector<double>& values) {
    return fmt::format("median {:.1f} ms, min {:.1f}, max {:.1f}", median(values),
                       *std::min_element(values.begin(), values.end()),
                       *std::max_element(values.begin(), values.end()));
  };
  fmt::print("{} changes of the default output\n", switches);
  fmt::print("default changed -> first buffer from the new monitor: {}\n", spread(switch_ms));
  fmt::print("fresh capture on an idle output -> first buffer: {}\n", spread(fresh_ms));
  fmt::print("ratio switch / fresh start (medians): {:.2f}\n",
             median(switch_ms) / median(fresh_ms));
  return 0;
}
