#include "platform/linux/pulse_capture.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/support/console.hpp"
#include "platform/linux/pulse_connection.hpp"

namespace platform {
namespace {

// Every stream of a capture asks for this format: the server converts and resamples whatever
// the monitor carries, so a new output never changes the file's format.
constexpr pa_sample_spec kCaptureSpec{PA_SAMPLE_FLOAT32NE, 48000, 2};
// Buffers of 20 ms: the first one comes soon after the start without waking the shell too often.
constexpr pa_usec_t kFragmentUsec = 20'000;
// How soon a capture that found no default sink asks again.
constexpr pa_usec_t kAskAgainUsec = 100'000;

using SteadyClock = std::chrono::steady_clock;

Deadline deadline_after(std::chrono::milliseconds limit) { return SteadyClock::now() + limit; }

core::SampleFormat format_of(const pa_sample_spec& spec) {
  return core::SampleFormat{
      .sample_rate = spec.rate,
      .channels = spec.channels,
      .bits_per_sample = static_cast<std::uint16_t>(pa_sample_size(&spec) * 8),
      .is_float = spec.format == PA_SAMPLE_FLOAT32LE || spec.format == PA_SAMPLE_FLOAT32BE,
      .planar = false,
  };
}

// Records the monitor of the default sink, and keeps doing so when the default changes or the
// recorded sink goes away: it looks the default up again and records the new one's monitor.
// Streams never move by themselves (DONT_MOVE): the server's fallback for a stream whose source
// went away may be any source, the microphone included.
//
// Everything below runs with the loop locked: callbacks on the loop's thread, the rest under
// PulseConnection::Lock.
class PulseCaptureSource final : public core::CaptureSource {
 public:
  PulseCaptureSource(std::unique_ptr<PulseConnection> connection, DefaultSink sink)
      : connection_(std::move(connection)),
        sink_(std::move(sink.name)),
        monitor_(std::move(sink.monitor_source)) {}

  ~PulseCaptureSource() override {
    PulseConnection::Lock lock(*connection_);
    unfollow();
    release_stream();
    handlers_ = {};
  }

  std::expected<void, std::string> attach(core::SourceHandlers handlers) override {
    PulseConnection::Lock lock(*connection_);
    handlers_ = std::move(handlers);
    if (!connect(monitor_)) return std::unexpected(connection_->last_error());
    return {};
  }

  core::StartOutcome start(std::chrono::milliseconds limit) override {
    if (!connection_->wait_until(
            [&] {
              const pa_stream_state_t state = pa_stream_get_state(stream_);
              return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            },
            deadline_after(limit))) {
      return core::StartOutcome::TimedOut;
    }
    PulseConnection::Lock lock(*connection_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return core::StartOutcome::Failed;
    follow();
    return core::StartOutcome::Started;
  }

  void stop(std::chrono::milliseconds limit) override {
    {
      PulseConnection::Lock lock(*connection_);
      unfollow();
      // No output came back before the stop: the track is silent up to here.
      if (lost_ && handlers_.gap) handlers_.gap(SteadyClock::now());
      lost_ = false;
      handlers_ = {};
      if (stream_ == nullptr) return;
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    }
    (void)connection_->wait_until([&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); },
                                  deadline_after(limit));
    PulseConnection::Lock lock(*connection_);
    release_stream();
  }

 private:
  pa_context* context() const { return connection_->context(); }

  // A record stream on `monitor` becomes the capture's stream; false when the server refused it.
  bool connect(const std::string& monitor) {
    stream_ready_ = false;
    stream_ = pa_stream_new(context(), "system audio", &kCaptureSpec, nullptr);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(
        stream_,
        [](pa_stream* stream, void* self) {
          static_cast<PulseCaptureSource*>(self)->stream_changed(stream);
        },
        this);
    pa_stream_set_read_callback(
        stream_,
        [](pa_stream* stream, std::size_t length, void* self) {
          static_cast<PulseCaptureSource*>(self)->readable(stream, length);
        },
        this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &kCaptureSpec));
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    return pa_stream_connect_record(stream_, monitor.c_str(), &attr, flags) >= 0;
  }

  void release_stream() {
    if (stream_ == nullptr) return;
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  void stream_changed(pa_stream* stream) {
    connection_->notify();
    if (stream != stream_) return;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
      stream_ready_ = true;
      return;
    }
    if (PA_STREAM_IS_GOOD(state) || !following_) return;
    // The recorded output went away (or the server dropped the stream). A stream the server
    // refused outright is not asked for again until the outputs change: that would go round and
    // round.
    const bool was_ready = stream_ready_;
    release_stream();
    lost_ = true;
    if (was_ready) look_up_default();
  }

  // Hands over every fragment that is ready.
  void readable(pa_stream* stream, std::size_t announced) {
    if (stream != stream_ || !handlers_.buffer) return;
    const core::SampleFormat format = format_of(*pa_stream_get_sample_spec(stream));
    for (;;) {
      const void* data = nullptr;
      std::size_t length = 0;
      if (pa_stream_peek(stream, &data, &length) < 0) {
        handlers_.buffer(core::AudioBuffer{.format = format,
                                           .length = announced,
                                           .data = {},
                                           .read_status = pa_context_errno(context())});
        return;
      }
      if (length == 0) return;
      if (lost_) {
        // The first buffer from the new output: the time since the old one's last is silence. Its
        // samples began a buffer's length ago (a new stream's first data comes up to tens of
        // milliseconds after the server confirmed it, depending on the server).
        lost_ = false;
        const auto span =
            std::chrono::microseconds(pa_bytes_to_usec(length, pa_stream_get_sample_spec(stream)));
        if (handlers_.gap) handlers_.gap(SteadyClock::now() - span);
      }
      core::AudioBuffer buffer{.format = format, .length = length, .data = {}, .read_status = 0};
      if (data == nullptr) {
        buffer.hole = true;  // the server had nothing for this stretch
      } else {
        buffer.data = {static_cast<const std::uint8_t*>(data), length};
      }
      handlers_.buffer(buffer);
      pa_stream_drop(stream);
    }
  }

  // From the first confirmed stream on: changes of the server (its default sink among them) and
  // sinks that come or go make the capture look the default up again.
  void follow() {
    following_ = true;
    pa_context_set_subscribe_callback(
        context(),
        [](pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* self) {
          static_cast<PulseCaptureSource*>(self)->server_event(event);
        },
        this);
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                          PA_SUBSCRIPTION_MASK_SINK);
    if (pa_operation* operation = pa_context_subscribe(context(), mask, nullptr, nullptr)) {
      pa_operation_unref(operation);
    }
    // The default may have changed since the lookup that found the first stream's monitor.
    look_up_default();
  }

  void unfollow() {
    following_ = false;
    pa_context_set_subscribe_callback(context(), nullptr, nullptr);
    cancel_retry();
    if (lookup_ != nullptr) {
      pa_operation_cancel(lookup_);
      end_lookup();
    }
  }

  void server_event(pa_subscription_event_type_t event) {
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A sink's own changes (volume, suspension) say nothing about which one is the default.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (facility == PA_SUBSCRIPTION_EVENT_SINK && type != PA_SUBSCRIPTION_EVENT_CHANGE)) {
      look_up_default();
    }
  }

  // One lookup at a time: events during a lookup make one more afterwards.
  void look_up_default() {
    if (!following_) return;
    if (lookup_ != nullptr) {
      look_up_again_ = true;
      return;
    }
    look_up_again_ = false;
    cancel_retry();
    lookup_ = pa_context_get_server_info(
        context(),
        [](pa_context*, const pa_server_info* info, void* self) {
          static_cast<PulseCaptureSource*>(self)->default_named(
              info == nullptr || info->default_sink_name == nullptr ? std::string()
                                                                    : info->default_sink_name);
        },
        this);
  }

  void end_lookup() {
    pa_operation_unref(lookup_);
    lookup_ = nullptr;
  }

  void lookup_done() {
    end_lookup();
    if (look_up_again_) look_up_default();
  }

  void default_named(std::string name) {
    const bool recording_it =
        name == sink_ && stream_ != nullptr && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
    if (recording_it) return lookup_done();
    if (name.empty()) return found_nothing();
    end_lookup();
    found_sink_.clear();
    found_monitor_.clear();
    lookup_ = pa_context_get_sink_info_by_name(
        context(), name.c_str(),
        [](pa_context*, const pa_sink_info* info, int end, void* self) {
          static_cast<PulseCaptureSource*>(self)->sink_found(info, end != 0);
        },
        this);
  }

  void sink_found(const pa_sink_info* info, bool end) {
    if (info != nullptr && info->name != nullptr && info->monitor_source_name != nullptr) {
      found_sink_ = info->name;
      found_monitor_ = info->monitor_source_name;
    }
    if (!end) return;
    // A default that is gone again by now leaves things as they are; its removal brings a
    // new lookup.
    if (found_monitor_.empty()) return found_nothing();
    switch_to(found_sink_, found_monitor_);
    lookup_done();
  }

  // The server names no default sink that it can describe.
  void found_nothing() {
    lookup_done();
    // PipeWire's server may make a sink that has just come the default without any event (it
    // told of the sink itself before it named it the default). While nothing is recorded, ask
    // again shortly.
    if (lookup_ == nullptr && stream_ == nullptr) ask_again_soon();
  }

  void ask_again_soon() {
    const pa_usec_t when = pa_rtclock_now() + kAskAgainUsec;
    if (retry_ != nullptr) {
      pa_context_rttime_restart(context(), retry_, when);
      return;
    }
    retry_ = pa_context_rttime_new(
        context(), when,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
          auto* capture = static_cast<PulseCaptureSource*>(self);
          capture->cancel_retry();
          capture->look_up_default();
        },
        this);
  }

  void cancel_retry() {
    if (retry_ == nullptr) return;
    connection_->api()->time_free(retry_);
    retry_ = nullptr;
  }

  void switch_to(const std::string& sink, const std::string& monitor) {
    release_stream();
    lost_ = true;
    sink_ = sink;
    core::print_stdout_line("[screen-audio] 改录默认输出 " + sink + " 的监听源 " + monitor);
    // A refused stream leaves the capture waiting for the next change of output.
    if (!connect(monitor)) release_stream();
  }

  std::unique_ptr<PulseConnection> connection_;
  std::string sink_;             // the sink whose monitor is (or was last) recorded
  std::string monitor_;          // the first stream's monitor
  pa_stream* stream_ = nullptr;  // null while no output is recorded
  bool stream_ready_ = false;
  core::SourceHandlers handlers_;
  bool following_ = false;
  // From leaving an output until the first buffer from the next: the time between is a gap.
  bool lost_ = false;
  pa_operation* lookup_ = nullptr;  // the default-sink lookup under way
  bool look_up_again_ = false;
  pa_time_event* retry_ = nullptr;  // the next lookup while no default could be found
  std::string found_sink_, found_monitor_;
};

}  // namespace

std::expected<std::unique_ptr<core::CaptureSource>, core::LookupFailure>
PulseCaptureService::first_capturable_output(std::chrono::milliseconds limit) {
  const Deadline deadline = deadline_after(limit);
  auto to_lookup = [](PulseFailure failure) {
    return failure == PulseFailure::TimedOut ? core::LookupFailure::TimedOut
                                             : core::LookupFailure::NoOutput;
  };
  auto connection = PulseConnection::open(deadline);
  if (!connection) return std::unexpected(to_lookup(connection.error()));
  auto sink = query_default_sink(**connection, deadline);
  if (!sink) return std::unexpected(to_lookup(sink.error()));
  if (sink->monitor_source.empty()) return std::unexpected(core::LookupFailure::NoOutput);
  return std::make_unique<PulseCaptureSource>(std::move(*connection), std::move(*sink));
}

}  // namespace platform
