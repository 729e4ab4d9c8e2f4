/*
 * Plays into a sink from a background thread as one endless float stereo 48 kHz stream of 10 ms
 * chunks. The chunks are silent except while `play` has asked for a 1 kHz tone at half amplitude.
 * `play` sets the tone's length under the mutex and polls until the writer stamps the wall-clock
 * time of the chunk where the tone begins, then returns that time. Writes block on the server's
 * buffer, so the stream keeps the sink's pace until the destructor sets `stopping_` and joins.
 */
#include "tests/integration/capture/tone_player.hpp"

#include <gtest/gtest.h>
#include <pulse/error.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/capture/sink_state.hpp"

namespace capturetest {
namespace {

constexpr pa_sample_spec kSpec{PA_SAMPLE_FLOAT32NE, 48000, 2};
constexpr std::size_t kChunkFrames = 480;  // 10 ms

}  // namespace

TonePlayer::TonePlayer(const std::string& sink) {
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // The target buffer is `kBufferMs` in bytes, and the minimum request is 10 ms: 480 frames × 8
  // bytes = 3840 bytes. The fields set to -1 are left to the server.
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferMs * 1000, &kSpec));
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &kSpec));
  attr.fragsize = static_cast<std::uint32_t>(-1);
  int error = 0;
  stream_ =
      pa_simple_new(nullptr, "quorix test tone", PA_STREAM_PLAYBACK,
                    sink.empty() ? nullptr : sink.c_str(), "tone", &kSpec, nullptr, &attr, &error);
  if (stream_ == nullptr) {
    ADD_FAILURE() << "cannot play into " << (sink.empty() ? "the default sink" : sink) << ": "
                  << pa_strerror(error);
    return;
  }
  // The writer starts only once the stream exists.
  thread_ = std::thread([this] { run(); });
}

TonePlayer::~TonePlayer() {
  // The writer sees this flag only after its current write returns.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (stream_ != nullptr) pa_simple_free(stream_);
}

std::uint64_t TonePlayer::play(double seconds) {
  {
    std::lock_guard lock(mutex_);
    // Cleared so that a second `play` waits for its own tone's start, not the last one's.
    tone_started_ms_.reset();
    tone_frames_ = static_cast<std::size_t>(seconds * 48000);
  }
  // Polls up to 500 × 2 ms, about 1 s, and returns 0 after recording a failure.
  for (int i = 0; i < 500 && stream_ != nullptr; ++i) {
    {
      std::lock_guard lock(mutex_);
      if (tone_started_ms_) return *tone_started_ms_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "the tone did not start";
  return 0;
}

void TonePlayer::run() {
  std::vector<float> chunk(kChunkFrames * 2);
  std::size_t phase = 0;  // frames of the tone played so far
  while (!stopping_) {
    {
      std::lock_guard lock(mutex_);
      // Computed before filling the chunk, which consumes `tone_frames_`. The stamp is taken
      // before the write, so it marks when the tone is handed to the server.
      const bool first = tone_frames_ > 0 && !tone_started_ms_;
      for (std::size_t f = 0; f < kChunkFrames; ++f) {
        float v = 0;
        if (tone_frames_ > 0) {
          v = static_cast<float>(
              0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(phase++) / 48000));
          --tone_frames_;
        }
        chunk[2 * f] = chunk[2 * f + 1] = v;
      }
      if (first) tone_started_ms_ = core::wall_clock_ms();
    }
    int error = 0;
    // Blocks while the server's buffer is full, so the writes keep pace with the sink.
    if (pa_simple_write(stream_, chunk.data(), chunk.size() * sizeof(float), &error) < 0) return;
  }
}

}  // namespace capturetest
