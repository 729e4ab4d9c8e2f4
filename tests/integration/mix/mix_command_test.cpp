// The mix with the real ffmpeg on tracks generated here: the recorder's part files in both of its
// formats and a float WAV system track.
#include <gtest/gtest.h>

#include "tests/integration/mix/mix_harness.hpp"

namespace mixtest {
namespace {

constexpr const char* kSilentMic = "anullsrc=r=48000:cl=mono:d=10";
// Silence for 4 s, then a tone until 10 s: where the tone starts shows the alignment.
constexpr const char* kSystemToneFrom4s = "sine=f=660:d=10,volume='if(lt(t,4),0,1)':eval=frame";
constexpr double kSilent = -60.0;
constexpr double kLoud = -30.0;

class MixWithSystemTrack : public MixCommandTest, public testing::WithParamInterface<MicFormat> {
 protected:
  void SetUp() override {
    MixCommandTest::SetUp();
    make_mic_track(kSilentMic, GetParam(), work_path("mic"));
    cut_into_parts(work_path("mic"), session_path("rec_1"), 12);
    make_system_track(kSystemToneFrom4s, work_path("system.wav"));
  }
};

TEST_P(MixWithSystemTrack, AlignsAndSilencesTheSystemTrack) {
  struct Span {
    double start, length;
  };
  struct Case {
    const char* name;
    std::int64_t offset_ms;
    host::Json muted;
    double duration;
    std::vector<Span> silent;
    std::vector<Span> loud;
  };
  const Case cases[] = {
      {"aligned", 0, nullptr, 10.0, {{1.0, 2.5}}, {{4.5, 1.0}, {6.5, 3.0}}},
      {"system started later: delayed",
       2000,
       nullptr,
       12.0,
       {{1.0, 2.5}, {4.3, 1.4}},
       {{6.5, 3.0}}},
      {"system started earlier: trimmed", -3000, nullptr, 10.0, {}, {{1.5, 2.0}, {4.5, 1.0}}},
      {"muted span",
       0,
       host::Json::parse("[[6, 8], [9, 9]]"),
       10.0,
       {{6.3, 1.4}},
       {{4.5, 1.0}, {8.5, 1.0}}},
      {"muted span after the delay",
       2000,
       host::Json::parse("[[7, 9]]"),
       12.0,
       {{7.3, 1.4}},
       {{6.2, 0.6}, {9.5, 2.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Json args{{"sessionId", "rec_1"},
                    {"systemPath", work_path("system.wav").string()},
                    {"offsetMs", c.offset_ms},
                    {"mutedRanges", c.muted}};
    fs::path out = mix_to_file(args, "mixed.m4a");
    Probe probe = probe_file(out);
    EXPECT_EQ(probe.codec, "aac");
    EXPECT_NE(probe.format.find("mp4"), std::string::npos) << probe.format;
    EXPECT_NEAR(probe.duration, c.duration, 0.15);
    for (const Span& s : c.silent) {
      EXPECT_LT(max_volume_db(out, s.start, s.length), kSilent) << "silent at " << s.start;
    }
    for (const Span& s : c.loud) {
      EXPECT_GT(max_volume_db(out, s.start, s.length), kLoud) << "loud at " << s.start;
    }
  }
}

TEST_P(MixWithSystemTrack, OnlyALocalRegularFileIsTakenAsTheSystemTrack) {
  fs::create_directory_symlink(work_path(""), work_path("folder-link"));
  fs::create_symlink(work_path("system.wav"), work_path("system-link.wav"));
  const std::string missing = work_path("no-such-system.wav").string();
  struct Case {
    std::string path;
    std::string error;  // empty: mixed
  };
  const Case cases[] = {
      {missing, "MIX_FAILED: " + missing + ": No such file or directory"},
      {work_path("folder-link").string(),
       "MIX_FAILED: " + work_path("folder-link").string() + ": not a regular file"},
      {"/dev/zero", "MIX_FAILED: /dev/zero: not a regular file"},
      // Inputs ffmpeg would read from elsewhere than a file, were the text passed on as it is.
      {"http://127.0.0.1:9/system.wav",
       "MIX_FAILED: http://127.0.0.1:9/system.wav: No such file or directory"},
      {"pipe:0", "MIX_FAILED: pipe:0: No such file or directory"},
      {"-", "MIX_FAILED: -: No such file or directory"},
      {work_path("system-link.wav").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Outcome outcome = call({{"sessionId", "rec_1"}, {"systemPath", c.path}, {"offsetMs", 0}});
    if (c.error.empty()) {
      EXPECT_TRUE(outcome.bytes) << outcome.error.value_or("");
      continue;
    }
    EXPECT_EQ(outcome.error.value_or("<mixed>"), c.error);
    // The probe ran on the (silent) microphone track before the mix was refused.
    EXPECT_NE(outcome.stdout_text.find("不补"), std::string::npos) << outcome.stdout_text;
  }
}

INSTANTIATE_TEST_SUITE_P(RecorderFormats, MixWithSystemTrack,
                         testing::Values(MicFormat::FragmentedMp4Aac, MicFormat::WebmOpus),
                         [](const auto& info) {
                           return info.param == MicFormat::FragmentedMp4Aac ? "Mp4Aac" : "WebmOpus";
                         });

class MicrophoneOnly : public MixCommandTest, public testing::WithParamInterface<MicFormat> {};

TEST_P(MicrophoneOnly, QuietOpeningGetsARampLoudOneDoesNot) {
  // ffmpeg behind a script that records its arguments, to see the graph the mix chose.
  fs::path log = work_path("ffmpeg.log");
  fs::path wrapper = write_logging_ffmpeg(work_path("ffmpeg-wrapper"), log);
  ::setenv("QUORIX_FFMPEG_PATH", wrapper.c_str(), 1);
  struct Case {
    const char* name;
    const char* lavfi;
    const char* line;   // what the probe analysis printed
    const char* graph;  // the start of the mix's graph
    bool lifted;
  };
  const Case cases[] = {
      // 20 dB quieter for the first 2 seconds, as when a microphone's gain settles.
      {"quiet opening", "sine=f=300:d=14,volume='if(lt(t,2),0.05,0.5)':eval=frame",
       "[screen-audio] 开场爬坡补偿: 48 窗, 前 4 窗 ",
       "[0:a]aformat=channel_layouts=mono,volume=volume='1+between(t,0.", true},
      {"even level", "sine=f=300:d=14,volume=0.5",
       "[screen-audio] 开场爬坡补偿: 不补(48 窗, 前 4 窗 ",
       "[0:a]aformat=channel_layouts=mono,speechnorm=e=12.5:r=0.0001:l=1[a]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(session_path("rec_2"));
    fs::remove(log);
    make_mic_track(c.lavfi, GetParam(), work_path("mic"));
    cut_into_parts(work_path("mic"), session_path("rec_2"), 10);
    // The system path as the empty text means no system track: offset and ranges are not used.
    Outcome outcome = call({{"sessionId", "rec_2"},
                            {"systemPath", ""},
                            {"offsetMs", -99999},
                            {"mutedRanges", host::Json::parse("[[0, 14]]")}});
    ASSERT_TRUE(outcome.bytes) << outcome.error.value_or("");
    EXPECT_EQ(outcome.stdout_text.rfind(c.line, 0), 0u) << outcome.stdout_text;

    auto runs = read_logged_runs(log);
    ASSERT_EQ(runs.size(), 2u);  // the probe, then the mix
    const auto& mix = runs[1];
    auto graph = std::find(mix.begin(), mix.end(), "-filter_complex");
    ASSERT_NE(graph, mix.end());
    ASSERT_NE(graph + 1, mix.end());
    EXPECT_EQ(graph[1].rfind(c.graph, 0), 0u) << graph[1];
    // The quiet second and a half before the level rises at 2 s is lifted by the full 12 dB.
    if (c.lifted) {
      EXPECT_NE(graph[1].find("between(t,1.50,1.75)*2.9811+between(t,1.75,2.00)*2.9811'"),
                std::string::npos);
    }
    EXPECT_EQ(std::count(mix.begin(), mix.end(), "-i"), 1);  // one input only

    fs::path out = work_path("mixed.m4a");
    write_bytes(out, *outcome.bytes);
    Probe probe = probe_file(out);
    EXPECT_EQ(probe.codec, "aac");
    EXPECT_NEAR(probe.duration, 14.0, 0.15);
    EXPECT_GT(max_volume_db(out, 5.0, 5.0), kLoud);  // the mute and the trim did not apply
  }
}

INSTANTIATE_TEST_SUITE_P(RecorderFormats, MicrophoneOnly,
                         testing::Values(MicFormat::FragmentedMp4Aac, MicFormat::WebmOpus),
                         [](const auto& info) {
                           return info.param == MicFormat::FragmentedMp4Aac ? "Mp4Aac" : "WebmOpus";
                         });

}  // namespace
}  // namespace mixtest
