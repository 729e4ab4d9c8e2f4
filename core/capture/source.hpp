#pragma once
// A source of the computer's own sound, as the capture engine sees it. The platform backend
// implements it; its calls to the capture come one at a time, in order, never overlapping.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace core {

// How a buffer's samples are laid out.
struct SampleFormat {
  std::uint32_t sample_rate = 0;  // Hz
  std::uint16_t channels = 0;
  std::uint16_t bits_per_sample = 0;
  bool is_float = false;
  bool planar = false;  // each channel's samples one block after the other
};

// One delivery of sample data.
struct AudioBuffer {
  std::optional<SampleFormat> format;  // nullopt: the source could not describe the buffer
  std::size_t length = 0;              // bytes of sample data the buffer holds; 0: none
  std::span<const std::uint8_t> data;  // those bytes, read out; empty when read_status != 0
  int read_status = 0;                 // non-zero: the source's status for data it could not read
  // The sound system had nothing for `length` bytes of this stream (data empty): a stretch of
  // silence of that length, so the track keeps its time.
  bool hole = false;
};

// What the source calls on the capture.
struct SourceHandlers {
  std::function<void(const AudioBuffer&)> buffer;
  // Nothing could be recorded from the end of the last buffer until `resumed` (the output changed
  // or went away); called before the first buffer from the new output, and at the stop when no
  // output came back.
  std::function<void(std::chrono::steady_clock::time_point resumed)> gap;
};

enum class StartOutcome { Started, Failed, TimedOut };

class CaptureSource {
 public:
  // Releases everything; no buffer is handled once it returns.
  virtual ~CaptureSource() = default;
  // Hands the source what receives its buffers and gaps; an error is the system's text.
  virtual std::expected<void, std::string> attach(SourceHandlers handlers) = 0;
  // Starts delivery and waits at most `limit` for the sound system to confirm it. From then on
  // the source follows the system's default output: when it changes or goes away, it records the
  // new one in the format of its first buffer, and reports the time between as a gap.
  virtual StartOutcome start(std::chrono::milliseconds limit) = 0;
  // Stops delivery, waiting at most `limit` for the sound system; afterwards no buffer is
  // handled any more. Nothing of it is reported.
  virtual void stop(std::chrono::milliseconds limit) = 0;
};

enum class LookupFailure {
  TimedOut,  // the sound system did not answer in time
  NoOutput,  // no server, no default output, or an output without a capturable monitor
};

// Finds what can be captured. May be called from any thread, also while a capture runs.
class CaptureService {
 public:
  virtual ~CaptureService() = default;
  // A source on the first capturable output, ready to attach, within the limit.
  virtual std::expected<std::unique_ptr<CaptureSource>, LookupFailure> first_capturable_output(
      std::chrono::milliseconds limit) = 0;
};

}  // namespace core
