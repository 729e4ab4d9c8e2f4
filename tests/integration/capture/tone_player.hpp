#pragma once
// Plays into a sink from a thread of its own, with a short buffer: silence until asked, then a
// sine tone, then silence again. The moment a tone is handed to the server is known to within the
// buffer's length, which a player in a child process (paplay) cannot tell.
#include <pulse/simple.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace capturetest {

class TonePlayer {
 public:
  // Plays into `sink`, or the default sink when empty. A failure to connect fails the test.
  explicit TonePlayer(const std::string& sink = {});
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  // Starts a tone of 1000 Hz at half of full scale and waits until its first samples are handed
  // over; answers the wall-clock milliseconds just before that.
  std::uint64_t play(double seconds);

  // How long the server may hold a sample before it reaches the sink.
  static constexpr int kBufferMs = 30;

 private:
  void run();

  pa_simple* stream_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::size_t tone_frames_ = 0;                   // guarded by mutex_: still to play
  std::optional<std::uint64_t> tone_started_ms_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace capturetest
