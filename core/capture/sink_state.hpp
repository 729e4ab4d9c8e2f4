#pragma once
// What one capture does with each buffer its source delivers: checks the format, makes planar
// data interleaved and appends the samples to "system.wav", counting what came and what failed.
// Stretches the source could not record (holes, a change of output) become silence of their
// length, so the track keeps in step with the time that passed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/capture/source.hpp"

namespace core {

// `last_status` of a buffer that is not 32-bit float.
inline constexpr std::int32_t kNotFloat32Status = -90001;

// Shared by the running capture and its source's handlers. Counters are atomics the command
// thread reads without a lock; `file` and `format` are separate locks, never held together by
// the handlers.
class SinkState {
 public:
  // Takes the open file, positioned after its 44-byte header.
  explicit SinkState(int fd) : fd_(fd) {}
  ~SinkState();
  SinkState(const SinkState&) = delete;
  SinkState& operator=(const SinkState&) = delete;

  // Both run on the source's thread, one call at a time.
  void handle(const AudioBuffer& buffer);
  // Silence from the end of what was written up to the place of `resumed` in the track, whose
  // first sample stands for the moment it was handled. Before the first sample there is no
  // track to keep in step, and a track already past that place gets nothing.
  void fill_gap(std::chrono::steady_clock::time_point resumed);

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
  // Stretches written as silence (a hole that goes on over several buffers counts once), and
  // the bytes of that silence.
  std::atomic<std::uint64_t> gaps{0};
  std::atomic<std::uint64_t> silence_bytes{0};

 private:
  void mark_first_sample();
  // Appends `length` bytes of silence; the bytes written (0 on failure).
  std::uint64_t append_silence(std::uint64_t length);
  void count_silence(std::uint64_t written, bool new_gap);

  int fd_;  // -1 once closed
  std::atomic<std::uint64_t> bytes_{0};
  mutable std::mutex format_mutex_;
  std::optional<SampleFormat> format_;
  // The handlers' own: when the first sample was handled, and whether the last buffer was a hole.
  std::optional<std::chrono::steady_clock::time_point> origin_;
  bool in_hole_ = false;
};

// Planar samples (each channel's block after the other) as frames of interleaved channels.
// Samples beyond whole frames and bytes beyond whole samples are dropped.
std::vector<std::uint8_t> interleave_planar(std::span<const std::uint8_t> data,
                                            std::uint16_t channels);

// Milliseconds since the Unix epoch, truncated; 0 when the clock is before the epoch.
std::uint64_t wall_clock_ms();

}  // namespace core
