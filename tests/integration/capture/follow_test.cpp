// The capture follows the default output through the commands, on a sound server of each test's
// own (PulseAudio, and PipeWire's PulseAudio server where it is installed): a new default, an
// output that goes away, and holes the server reports all keep the track in step with the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/sink_state.hpp"
#include "src/commands/commands.hpp"
#include "tests/integration/capture/dropped_events.hpp"
#include "tests/integration/capture/forced_hole.hpp"
#include "tests/integration/capture/pipewire_server.hpp"
#include "tests/integration/capture/pulse_server.hpp"
#include "tests/integration/capture/tone_player.hpp"
#include "tests/unit/capture/wav_file.hpp"

namespace {

using namespace capturetest;
using namespace std::chrono_literals;

enum class Server { PulseAudio, PipeWire };

constexpr std::uint64_t kBytesPerMs = 48 * 8;  // 48 kHz stereo float

// The first frame from `from` on whose left sample is loud, or nullopt.
std::optional<std::size_t> first_loud_frame(const quorix_test::WavFile& wav, std::size_t from = 0) {
  const std::size_t frames = wav.samples().size() / 8;
  for (std::size_t f = from; f < frames; ++f) {
    if (std::fabs(wav.sample(2 * f)) > 0.05f) return f;
  }
  return std::nullopt;
}

// The loudest sample of the frames [from, to).
float peak(const quorix_test::WavFile& wav, std::size_t from, std::size_t to) {
  float loudest = 0;
  for (std::size_t i = 2 * from; i < 2 * to && i < wav.samples().size() / 4; ++i) {
    loudest = std::max(loudest, std::fabs(wav.sample(i)));
  }
  return loudest;
}

// The tone's frequency over [from, from + frames), from the median time between its rising zero
// crossings (placed between samples by interpolation): a dropout of a loaded server, a stretch
// of silence, moves one period and not the median.
double frequency(const quorix_test::WavFile& wav, std::size_t from, std::size_t frames) {
  std::vector<double> rising;
  for (std::size_t f = from + 1; f < from + frames; ++f) {
    const float before = wav.sample(2 * f - 2), after = wav.sample(2 * f);
    if (before < 0 && after >= 0)
      rising.push_back(static_cast<double>(f - 1) + before / (before - after));
  }
  if (rising.size() < 3) return 0;
  std::vector<double> periods;
  for (std::size_t i = 1; i < rising.size(); ++i) periods.push_back(rising[i] - rising[i - 1]);
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return 48000 / periods[periods.size() / 2];
}

// The rows of `pactl list short <what>`, split at tabs.
std::vector<std::vector<std::string>> short_list(const std::string& what) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(pactl({"list", "short", what}));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The module index of the null sink `name`, from the server's list.
std::string module_of_sink(const std::string& name) {
  for (const auto& row : short_list("modules")) {
    for (const std::string& cell : row)
      if (cell.find("sink_name=" + name) != std::string::npos) return row[0];
  }
  ADD_FAILURE() << "no module holds the sink " << name << ":\n"
                << pactl({"list", "short", "modules"});
  return {};
}

// Whether a record stream (the capture's: the test has no other) takes from the monitor of `sink`.
bool recording_from(const std::string& sink) {
  for (const auto& source : short_list("sources")) {
    if (source.size() < 2 || source[1] != sink + ".monitor") continue;
    for (const auto& output : short_list("source-outputs")) {
      if (output.size() >= 2 && output[1] == source[0]) return true;
    }
  }
  return false;
}

// Waits until the capture has moved to `sink`, and a little more for the first data of its new
// stream: a loaded machine's sound server takes its time.
void expect_capture_moves_to(const std::string& sink) {
  EXPECT_TRUE(wait_until([&] { return recording_from(sink); }))
      << "the capture did not move to " << sink;
  std::this_thread::sleep_for(300ms);
}

class FollowOutput : public testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    if (GetParam() == Server::PipeWire) {
      if (!PipeWireServer::installed()) {
        GTEST_SKIP() << "PipeWire (pipewire, wireplumber, pipewire-pulse) is not installed";
      }
      pipewire_.emplace();
    } else {
      pulse_.emplace();
    }
    forced_hole::reset();
    dropped_events::reset();
    app_.use_data_dir(data_.path());
  }
  void TearDown() override { (void)stop(); }  // a capture a failed test left running

  void start(const char* session) {
    const host::Json answer = json_of(
        call(app_, app::run_screen_audio_start, "screen_audio_start", {{"sessionId", session}}));
    ASSERT_EQ(answer, nullptr) << answer.dump();
  }
  host::Json stop() { return json_of(call(app_, app::run_screen_audio_stop, "screen_audio_stop")); }
  quorix_test::WavFile wav(const char* session) const {
    return quorix_test::read_wav(data_ / "recordings" / session / "system.wav");
  }

  std::optional<PrivateServer> pulse_;
  std::optional<PipeWireServer> pipewire_;
  quorix_test::TempDir data_;
  ShellApp app_;
};

// Where the tone lies in the track against where the page puts it: the track's first sample
// stands for `first_sample_at_ms`.
void expect_tone_where_played(const quorix_test::WavFile& wav, const host::Json& summary,
                              std::uint64_t played_at, std::size_t search_from = 0) {
  const auto onset = first_loud_frame(wav, search_from);
  ASSERT_TRUE(onset) << "no tone in the track";
  const double onset_ms = static_cast<double>(*onset) / 48;
  const double played_ms =
      static_cast<double>(played_at) - summary["first_sample_at_ms"].get<double>();
  EXPECT_NEAR(onset_ms, played_ms, 100) << summary.dump();
  // Over its first tenth of a second. Written at the wrong rate it would be 1088 Hz or 918 Hz.
  EXPECT_NEAR(frequency(wav, *onset, 4800), 1000, 20);
  // Half of full scale, or a little more where the server mixes a mono output up to stereo.
  const float loudest = peak(wav, *onset, *onset + 24000);
  EXPECT_GT(loudest, 0.45f);
  EXPECT_LT(loudest, 0.75f);
  std::printf("tone at %.0f ms in the track, played at %.0f ms\n", onset_ms, played_ms);
}

TEST_P(FollowOutput, AToneOnASinkThatBecameDefaultMidCaptureLandsWhenItWasPlayed) {
  start("follow-new");
  std::this_thread::sleep_for(400ms);
  // Another rate and channel count than the first output: the server converts for the capture.
  LoadedModule headset("module-null-sink",
                       {"sink_name=quorix_headset", "rate=44100", "channels=1", "norewinds=1"});
  set_default_sink("quorix_headset");
  expect_capture_moves_to("quorix_headset");
  std::uint64_t played_at = 0;
  {
    TonePlayer player;  // into the default sink, the new one
    played_at = player.play(1.0);
    std::this_thread::sleep_for(1300ms);
  }
  const host::Json summary = stop();
  const auto wav = this->wav("follow_new");
  ASSERT_EQ(summary["bytes"], wav.data_length()) << summary.dump();
  EXPECT_EQ(wav.bytes.size(), 44 + wav.data_length());
  EXPECT_EQ(wav.rate(), 48000u) << "the first buffer's format stays";
  EXPECT_EQ(wav.channels(), 2u);
  expect_tone_where_played(wav, summary, played_at);
}

// A sink that comes while no output is left, and that the server makes the default without a
// word (PipeWire's does so at times: it has told of the new sink before it names it the
// default), is recorded all the same.
TEST_P(FollowOutput, ANewDefaultTheServerDoesNotTellOfIsFoundAllTheSame) {
  start("untold");
  std::this_thread::sleep_for(1000ms);
  dropped_events::start();
  pactl({"unload-module", module_of_sink("private_sink")});
  std::this_thread::sleep_for(800ms);
  LoadedModule next("module-null-sink", {"sink_name=quorix_next", "norewinds=1"});
  set_default_sink("quorix_next");
  expect_capture_moves_to("quorix_next");
  std::uint64_t played_at = 0;
  {
    TonePlayer player("quorix_next");
    played_at = player.play(1.0);
    std::this_thread::sleep_for(1300ms);
  }
  const host::Json summary = stop();
  ASSERT_GT(dropped_events::count(), 0u) << "the server's events were not kept from the capture";
  const auto wav = this->wav("untold");
  ASSERT_EQ(summary["bytes"], wav.data_length()) << summary.dump();
  expect_tone_where_played(wav, summary, played_at);
}

struct LostOutput {
  const char* name;
  bool new_default;  // a new output comes before the stop
};

TEST_P(FollowOutput, AfterTheRecordedSinkIsGoneTheTrackKeepsInStepWithTheClock) {
  const LostOutput cases[] = {{"a new default comes", true}, {"nothing until the stop", false}};
  for (const LostOutput& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedModule recorded("module-null-sink", {"sink_name=quorix_recorded", "norewinds=1"});
    set_default_sink("quorix_recorded");
    // The server's own sink goes too, so no output at all is left for a while (PipeWire may
    // still offer its dummy output).
    const std::string own_sink = module_of_sink("private_sink");
    pactl({"unload-module", own_sink});
    start("lost");
    std::uint64_t played_at = 0;
    std::this_thread::sleep_for(1000ms);
    recorded.unload();
    std::this_thread::sleep_for(800ms);
    std::optional<LoadedModule> next;
    if (c.new_default) {
      next.emplace("module-null-sink",
                   std::vector<std::string>{"sink_name=quorix_next", "norewinds=1"});
      set_default_sink("quorix_next");
      expect_capture_moves_to("quorix_next");
      TonePlayer player("quorix_next");
      played_at = player.play(1.0);
      std::this_thread::sleep_for(1700ms);
    } else {
      std::this_thread::sleep_for(2000ms);
    }
    const std::uint64_t stop_at = core::wall_clock_ms();
    const host::Json summary = stop();
    const auto wav = this->wav("lost");
    ASSERT_EQ(summary["bytes"], wav.data_length()) << summary.dump();
    EXPECT_EQ(wav.bytes.size(), 44 + wav.data_length());
    const double recorded_ms = static_cast<double>(wav.data_length()) / kBytesPerMs;
    const double wall_ms =
        static_cast<double>(stop_at) - summary["first_sample_at_ms"].get<double>();
    EXPECT_NEAR(recorded_ms, wall_ms, wall_ms * 0.02) << summary.dump();
    if (c.new_default) expect_tone_where_played(wav, summary, played_at);
    // PulseAudio is left without any output for a while. PipeWire offers its dummy output at
    // once, which the capture follows, often without any time to fill.
    if (GetParam() == Server::PulseAudio) {
      EXPECT_GE(summary["gaps"].get<int>(), 1);
      EXPECT_GE(summary["gap_ms"].get<int>(), 500) << "the stretch without an output";
    }
    std::printf("%s: %.0f ms recorded over %.0f ms, %s\n", c.name, recorded_ms, wall_ms,
                summary.dump().c_str());

    // The next case starts from a server with its own default sink again.
    next.reset();
    pactl({"load-module", "module-null-sink", "sink_name=private_sink", "norewinds=1"});
    set_default_sink("private_sink");
  }
}

TEST_P(FollowOutput, AHoleTheServerReportsIsWrittenAsSilenceOfItsLength) {
  TonePlayer player;
  start("hole");
  player.play(3.0);
  std::this_thread::sleep_for(800ms);
  forced_hole::arm(100 * kBytesPerMs);
  std::this_thread::sleep_for(900ms);
  const host::Json summary = stop();
  const forced_hole::Seen seen = forced_hole::seen();
  ASSERT_GE(seen.hole, 100 * kBytesPerMs) << "the hole was not forced";

  const auto wav = this->wav("hole");
  ASSERT_EQ(summary["bytes"], wav.data_length()) << summary.dump();
  EXPECT_EQ(wav.data_length(), seen.total) << "the hole shortened the track";
  ASSERT_EQ(seen.before % 8, 0u);
  ASSERT_EQ(seen.hole % 8, 0u);
  const std::size_t hole_from = seen.before / 8, hole_to = (seen.before + seen.hole) / 8;
  EXPECT_EQ(peak(wav, hole_from, hole_to), 0.0f) << "the hole is silence";
  EXPECT_GT(peak(wav, hole_from - 480, hole_from), 0.4f) << "the tone runs up to the hole";
  EXPECT_GT(peak(wav, hole_to, hole_to + 480), 0.4f) << "and on after it";
  EXPECT_EQ(summary["gaps"], 1);
  EXPECT_EQ(summary["gap_ms"], seen.hole / kBytesPerMs);
}

INSTANTIATE_TEST_SUITE_P(Servers, FollowOutput,
                         testing::Values(Server::PulseAudio, Server::PipeWire),
                         [](const auto& info) {
                           return info.param == Server::PulseAudio ? "PulseAudio" : "PipeWire";
                         });

}  // namespace
