// Capturing the real server's default sink into "system.wav" through the commands.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/capture/sink_state.hpp"
#include "src/commands/commands.hpp"
#include "tests/integration/capture/pulse_server.hpp"
#include "tests/unit/capture/wav_file.hpp"

namespace {

using namespace capturetest;
using namespace std::chrono_literals;

class Capture : public testing::Test {
 protected:
  // Each test records into its own temporary data folder, so recordings land under data_.
  void SetUp() override {
    REQUIRE_PULSE_SERVER();
    app_.use_data_dir(data_.path());
  }
  host::Answer start(const char* session) {
    return call(app_, app::run_screen_audio_start, "screen_audio_start", {{"sessionId", session}});
  }
  host::Answer stop() { return call(app_, app::run_screen_audio_stop, "screen_audio_stop"); }

  quorix_test::TempDir data_, work_;
  ShellApp app_;
};

// Where the tone is in a capture: its first and last loud frame, its peak and its frequency.
struct Tone {
  std::size_t first = 0, last = 0;
  double peak_db = -200, frequency = 0;
};

Tone find_tone(const quorix_test::WavFile& wav) {
  // The data holds 32-bit float stereo, 8 bytes per frame, and sample(2 * f) is the left channel
  // of frame f. One second at 48 kHz is 384000 bytes, giving 48000 frames.
  const std::size_t frames = wav.samples().size() / 8;
  Tone tone;
  bool found = false;
  float peak = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    const float v = std::fabs(wav.sample(2 * f));
    // 0.05 is about -26 dB, loud enough to separate the tone from silence.
    if (v > 0.05f) {
      if (!found) tone.first = f;
      found = true;
      tone.last = f;
    }
    peak = std::max(peak, v);
  }
  if (!found) return tone;
  std::size_t crossings = 0;
  for (std::size_t f = tone.first + 1; f <= tone.last; ++f) {
    // Counts sign changes of the left channel between consecutive frames. A sine crosses zero
    // twice per cycle.
    crossings += (wav.sample(2 * f - 2) < 0) != (wav.sample(2 * f) < 0);
  }
  tone.peak_db = 20 * std::log10(peak);
  // Crossings halved give cycles, divided by the span in seconds. 3000 crossings over 72000 frames
  // give 1500 cycles in 1.5 s, or 1000 Hz.
  tone.frequency =
      static_cast<double>(crossings) / 2 / (static_cast<double>(tone.last - tone.first) / 48000);
  return tone;
}

TEST_F(Capture, AToneOnTheDefaultSinkLandsInTheFileWhereTheSummarySaysItBegan) {
  const fs::path tone_file = work_ / "tone.wav";
  // The expectations below check this tone at 1000 Hz, a peak of 0.5 (20·log10 0.5 = -6.02 dB) and
  // a length of 1.5 s.
  write_tone(tone_file, 1000, 0.5, 1.5);

  const std::uint64_t before_start = core::wall_clock_ms();
  // A successful start answers JSON null.
  ASSERT_EQ(std::get<host::Json>(start("tone-1")), nullptr);
  const std::uint64_t after_start = core::wall_clock_ms();
  std::this_thread::sleep_for(300ms);
  const std::uint64_t play_at = core::wall_clock_ms();
  play(tone_file);
  std::this_thread::sleep_for(300ms);
  const host::Answer stopped = stop();
  ASSERT_TRUE(std::holds_alternative<host::OrderedJson>(stopped))
      << std::get<host::Rejection>(stopped).message;
  const host::Json summary = json_of(stopped);

  const fs::path path = data_ / "recordings/tone_1/system.wav";
  const auto wav = quorix_test::read_wav(path);
  EXPECT_EQ(summary["path"], path.string());
  // The WAV header is 44 bytes, so the data length is the file size minus 44.
  EXPECT_EQ(summary["bytes"], wav.bytes.size() - 44);
  EXPECT_EQ(summary["bytes"], wav.data_length());
  EXPECT_EQ(summary["last_status"], 0);
  EXPECT_EQ(summary["last_needed"], 0);
  EXPECT_GT(summary["callbacks"].get<std::uint64_t>(), 10u);
  EXPECT_EQ(wav.rate(), 48000u);
  EXPECT_EQ(wav.channels(), 2u);
  // The format tag at byte 20 is 3 for IEEE float, and byte 34 holds the bits per sample.
  EXPECT_EQ(wav.u16(20), 3) << "IEEE float";
  EXPECT_EQ(wav.u16(34), 32);

  const auto first_sample = summary["first_sample_at_ms"].get<std::uint64_t>();
  EXPECT_GE(first_sample, before_start);
  EXPECT_LE(first_sample, after_start + 250) << "the monitor delivers within a few fragments";
  // The whole capture spans from the start past the end of the tone.
  EXPECT_GE(wav.data_length() / 8, (1.5 + 0.3) * 48000);

  const Tone tone = find_tone(wav);
  ASSERT_GT(tone.last, tone.first) << "no tone in the capture";
  EXPECT_NEAR(tone.frequency, 1000, 10);
  EXPECT_NEAR(tone.peak_db, -6.02, 0.5);
  EXPECT_NEAR(static_cast<double>(tone.last - tone.first) / 48000, 1.5, 0.05);
  // The tone begins in the file about when it was played, counted from the first sample: the
  // page aligns the tracks by this.
  const double onset_ms = static_cast<double>(tone.first) / 48;
  const double expected_ms = static_cast<double>(play_at - first_sample);
  EXPECT_GE(onset_ms, expected_ms - 20);
  // The onset may come up to 500 ms after the play time to allow for playback latency, but at most
  // 20 ms before it.
  EXPECT_LE(onset_ms, expected_ms + 500);
  std::printf("tone onset %.0f ms into the file, played %.0f ms after the first sample\n", onset_ms,
              expected_ms);
}

TEST_F(Capture, AServerThatHangsDuringTheCaptureHoldsTheStopAtMostTenSeconds) {
  PrivateServer server;
  ASSERT_EQ(std::get<host::Json>(start("hang")), nullptr);
  std::this_thread::sleep_for(200ms);
  // The server stops answering while the capture runs, and the time stop takes is measured from
  // here.
  server.freeze();
  const auto begin = std::chrono::steady_clock::now();
  const host::Json summary = json_of(stop());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  server.resume();
  EXPECT_LT(seconds, 10.5);
  const auto wav = quorix_test::read_wav(data_ / "recordings/hang/system.wav");
  EXPECT_GT(summary["bytes"].get<std::uint64_t>(), 0u) << summary.dump();
  EXPECT_EQ(summary["bytes"], wav.data_length());
  // The file is exactly the header plus the data, so the header was completed despite the hung
  // server.
  EXPECT_EQ(wav.bytes.size(), 44 + wav.data_length());
  std::printf("stop with a hung server took %.2f s\n", seconds);
}

}  // namespace
