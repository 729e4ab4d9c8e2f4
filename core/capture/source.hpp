#pragma once
// A source of the computer's own sound, as the capture engine sees it. The platform backend
// implements it; buffers come one at a time, in order, on the source's own thread.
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
};

using BufferHandler = std::function<void(const AudioBuffer&)>;

enum class StartOutcome { Started, Failed, TimedOut };

class CaptureSource {
 public:
  // Releases everything; no buffer is handled once it returns.
  virtual ~CaptureSource() = default;
  // Hands the source the function that receives its buffers; an error is the system's text.
  virtual std::expected<void, std::string> attach(BufferHandler handler) = 0;
  // Starts delivery and waits at most `limit` for the sound system to confirm it.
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
