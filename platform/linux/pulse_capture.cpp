#include "platform/linux/pulse_capture.hpp"

#include <optional>
#include <string>
#include <utility>

#include "platform/linux/pulse_connection.hpp"

namespace platform {
namespace {

constexpr pa_sample_spec kCaptureSpec{PA_SAMPLE_FLOAT32NE, 48000, 2};
// Buffers of 20 ms: the first one comes soon after the start without waking the shell too often.
constexpr pa_usec_t kFragmentUsec = 20'000;

Deadline deadline_after(std::chrono::milliseconds limit) {
  return std::chrono::steady_clock::now() + limit;
}

core::SampleFormat format_of(const pa_sample_spec& spec) {
  return core::SampleFormat{
      .sample_rate = spec.rate,
      .channels = spec.channels,
      .bits_per_sample = static_cast<std::uint16_t>(pa_sample_size(&spec) * 8),
      .is_float = spec.format == PA_SAMPLE_FLOAT32LE || spec.format == PA_SAMPLE_FLOAT32BE,
      .planar = false,
  };
}

class PulseCaptureSource final : public core::CaptureSource {
 public:
  PulseCaptureSource(std::unique_ptr<PulseConnection> connection, std::string monitor)
      : connection_(std::move(connection)), monitor_(std::move(monitor)) {}

  ~PulseCaptureSource() override { release_stream(); }

  std::expected<void, std::string> attach(core::BufferHandler handler) override {
    PulseConnection::Lock lock(*connection_);
    handler_ = std::move(handler);
    stream_ = pa_stream_new(connection_->context(), "system audio", &kCaptureSpec, nullptr);
    if (stream_ == nullptr) return std::unexpected(connection_->last_error());
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* self) { static_cast<PulseCaptureSource*>(self)->changed(); },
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
    // Not moved when the output goes away: the stream would land on another source, perhaps
    // the microphone.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, monitor_.c_str(), &attr, flags) < 0) {
      return std::unexpected(connection_->last_error());
    }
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
    return pa_stream_get_state(stream_) == PA_STREAM_READY ? core::StartOutcome::Started
                                                           : core::StartOutcome::Failed;
  }

  void stop(std::chrono::milliseconds limit) override {
    {
      PulseConnection::Lock lock(*connection_);
      if (stream_ == nullptr) return;
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      handler_ = nullptr;
      if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    }
    (void)connection_->wait_until([&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); },
                                  deadline_after(limit));
    release_stream();
  }

 private:
  void changed() { connection_->notify(); }

  // On the loop's thread, with the loop locked: hands over every fragment that is ready.
  void readable(pa_stream* stream, std::size_t announced) {
    if (!format_) format_ = format_of(*pa_stream_get_sample_spec(stream));
    for (;;) {
      const void* data = nullptr;
      std::size_t length = 0;
      if (pa_stream_peek(stream, &data, &length) < 0) {
        handler_(core::AudioBuffer{.format = format_,
                                   .length = announced,
                                   .data = {},
                                   .read_status = pa_context_errno(connection_->context())});
        return;
      }
      if (length == 0) return;
      core::AudioBuffer buffer{.format = format_, .length = 0, .data = {}, .read_status = 0};
      if (data != nullptr) {  // else a hole: the server had nothing for this stretch
        buffer.length = length;
        buffer.data = {static_cast<const std::uint8_t*>(data), length};
      }
      handler_(buffer);
      pa_stream_drop(stream);
    }
  }

  void release_stream() {
    PulseConnection::Lock lock(*connection_);
    if (stream_ == nullptr) return;
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    handler_ = nullptr;
  }

  std::unique_ptr<PulseConnection> connection_;
  std::string monitor_;
  pa_stream* stream_ = nullptr;               // guarded by the loop's lock
  core::BufferHandler handler_;               // called on the loop's thread only
  std::optional<core::SampleFormat> format_;  // the stream's, known once data comes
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
  return std::make_unique<PulseCaptureSource>(std::move(*connection),
                                              std::move(sink->monitor_source));
}

}  // namespace platform
