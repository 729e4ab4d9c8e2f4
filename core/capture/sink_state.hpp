#pragma once
// What one capture does with each buffer its source delivers: checks the format, makes planar
// data interleaved and appends the samples to "system.wav", counting what came and what failed.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/capture/source.hpp"

namespace core {

// `last_status` of a buffer that is not 32-bit float.
inline constexpr std::int32_t kNotFloat32Status = -90001;

// Shared by the running capture and its source's buffer handler. Counters are atomics the command
// thread reads without a lock; `file` and `format` are separate locks, never held together by
// the handler.
class SinkState {
 public:
  // Takes the open file, positioned after its 44-byte header.
  explicit SinkState(int fd) : fd_(fd) {}
  ~SinkState();
  SinkState(const SinkState&) = delete;
  SinkState& operator=(const SinkState&) = delete;

  // Runs on the source's thread, one buffer at a time.
  void handle(const AudioBuffer& buffer);

  // The file and the sample-data length appended so far; hold the lock while using either.
  std::mutex file_mutex;
  int fd() const { return fd_; }
  std::uint64_t bytes() const { return bytes_.load(); }
  // Closes the file (also on failure); later buffers write nothing.
  int close_file();

  std::optional<SampleFormat> format() const;

  std::atomic<std::uint64_t> first_sample_at_ms{0};
  std::atomic<std::uint64_t> callbacks{0};
  std::atomic<std::uint64_t> last_needed{0};
  std::atomic<std::int32_t> last_status{0};

 private:
  int fd_;  // -1 once closed
  std::atomic<std::uint64_t> bytes_{0};
  mutable std::mutex format_mutex_;
  std::optional<SampleFormat> format_;
};

// Planar samples (each channel's block after the other) as frames of interleaved channels.
// Samples beyond whole frames and bytes beyond whole samples are dropped.
std::vector<std::uint8_t> interleave_planar(std::span<const std::uint8_t> data,
                                            std::uint16_t channels);

// Milliseconds since the Unix epoch, truncated; 0 when the clock is before the epoch.
std::uint64_t wall_clock_ms();

}  // namespace core
