// What the mix hands to ffmpeg and how it answers each way a run can end, with the real ffmpeg
// behind a logging script or with small scripts standing in for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/integration/mix/mix_harness.hpp"

namespace mixtest {
namespace {

constexpr const char* kPlainChain = "aformat=channel_layouts=mono,speechnorm=e=12.5:r=0.0001:l=1";

class MixProtocolTest : public MixCommandTest {
 protected:
  // A short silent microphone recording in the session's folder.
  void record_session(const std::string& dir_name) {
    make_mic_track("anullsrc=r=48000:cl=mono:d=3", MicFormat::FragmentedMp4Aac, work_path("mic"));
    cut_into_parts(work_path("mic"), session_path(dir_name), 5);
  }
  void use_ffmpeg(const fs::path& program) { ::setenv("QUORIX_FFMPEG_PATH", program.c_str(), 1); }
};

TEST_F(MixProtocolTest, ArgumentsOfBothRunsAndTheFolderOfAnOddSessionId) {
  record_session("rec____x");  // where the store keeps "rec/../x"
  make_system_track("sine=f=660:d=3", work_path("system.wav"));
  fs::path log = work_path("ffmpeg.log");
  use_ffmpeg(write_logging_ffmpeg(work_path("ffmpeg-wrapper"), log));

  std::string system = work_path("system.wav").string();
  Outcome outcome = call({{"sessionId", "rec/../x"},
                          {"systemPath", system},
                          {"offsetMs", 1500},
                          {"mutedRanges", host::Json::parse("[[10, 20.5], [30, 30]]")}});
  ASSERT_TRUE(outcome.bytes) << outcome.error.value_or("");
  // 3 seconds of silence give 12 windows and no lift (the encoder's start may leave a trace in
  // the first window).
  EXPECT_EQ(outcome.stdout_text.rfind("[screen-audio] 开场爬坡补偿: 不补(12 窗, 前 4 窗 ", 0), 0u)
      << outcome.stdout_text;

  // The folder lies directly in the temporary directory, named after the session's folder.
  const std::string folder =
      (fs::path(std::getenv("TMPDIR")) / ("quorix-mix-" + std::to_string(::getpid()) + "-rec____x"))
          .string();
  auto runs = read_logged_runs(log);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0],
            (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-i",
                                      folder + "/mic.webm", "-t", "12", "-ac", "1", "-ar", "8000",
                                      "-acodec", "pcm_s16le", "-y", folder + "/probe.wav"}));
  EXPECT_EQ(
      runs[1],
      (std::vector<std::string>{
          // The system track through ffmpeg's file protocol: never read as a URL or a device.
          "-hide_banner", "-loglevel", "error", "-i", folder + "/mic.webm", "-i", "file:" + system,
          "-filter_complex",
          std::string("[0:a]") + kPlainChain +
              "[m];[1:a]adelay=1500:all=1[s];[s]volume=0:enable='between(t,10.000,20.500)'"
              "[sm];[m][sm]amix=inputs=2:duration=longest:dropout_transition=0:normalize=0[a]",
          "-map", "[a]", "-c:a", "aac", "-b:a", "128k", "-y", folder + "/mixed.m4a"}));
}

TEST_F(MixProtocolTest, RefusedBeforeAnythingRuns) {
  record_session("rec_1");
  fs::path log = work_path("ffmpeg.log");
  use_ffmpeg(write_logging_ffmpeg(work_path("ffmpeg-wrapper"), log));
  const std::string arg_error = "invalid args `mutedRanges` for command `screen_audio_mix`: ";
  struct Case {
    host::Json args;
    std::string error;  // a prefix
  };
  const Case cases[] = {
      {{{"sessionId", "---"}, {"offsetMs", 0}}, "INVALID_SESSION_ID"},
      {{{"sessionId", "rec_1"}, {"offsetMs", 0}, {"mutedRanges", host::Json::parse("[[1]]")}},
       arg_error + "invalid length 1"},
      {{{"sessionId", "rec_1"}, {"offsetMs", 0}, {"mutedRanges", host::Json::parse("[[1, 2, 3]]")}},
       arg_error + "invalid length 3"},
      {{{"sessionId", "rec_1"},
        {"offsetMs", 0},
        {"mutedRanges", host::Json::parse(R"([["1", "2"]])")}},
       arg_error + "invalid type: string"},
      {{{"sessionId", "rec_1"}, {"offsetMs", 0}, {"mutedRanges", host::Json::object()}},
       arg_error + "invalid type: map"},
      {{{"sessionId", "rec_1"}, {"offsetMs", 1.5}},
       "invalid args `offsetMs` for command `screen_audio_mix`"},
      {{{"sessionId", "rec_1"}}, "invalid args `offsetMs` for command `screen_audio_mix`"},
      {{{"sessionId", "rec_missing"}, {"offsetMs", 0}}, "read_dir failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Outcome outcome = call(c.args);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->rfind(c.error, 0), 0u) << *outcome.error;
  }
  EXPECT_FALSE(fs::exists(log)) << "ffmpeg ran";
}

TEST_F(MixProtocolTest, FfmpegMissingIsReportedAfterTheConcatenation) {
  record_session("rec_1");
  fs::create_directories(session_path("rec_empty"));
  ::unsetenv("QUORIX_FFMPEG_PATH");
  Outcome missing = call({{"sessionId", "rec_1"}, {"offsetMs", 0}});
  EXPECT_EQ(missing.error, "MIX_NO_FFMPEG: 找不到随包 ffmpeg(路径 '')");
  // Without parts the concatenation's own error comes first.
  Outcome empty = call({{"sessionId", "rec_empty"}, {"offsetMs", 0}});
  EXPECT_EQ(empty.error, "CONCAT_NO_PARTS: 会话目录下没有任何分片");
}

TEST_F(MixProtocolTest, UndecodableRecordingSkipsTheRampAndFailsTheMix) {
  fs::create_directories(session_path("rec_1"));
  std::ofstream(session_path("rec_1") / "1.part") << std::string(5000, '\x17');
  fs::path log = work_path("ffmpeg.log");
  use_ffmpeg(write_logging_ffmpeg(work_path("ffmpeg-wrapper"), log));
  Outcome outcome = call({{"sessionId", "rec_1"}, {"offsetMs", 0}});
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->rfind("MIX_FAILED: ", 0), 0u) << *outcome.error;
  EXPECT_GT(outcome.error->size(), std::string("MIX_FAILED: ").size());
  EXPECT_EQ(outcome.stdout_text, "");  // a failed probe prints nothing
  auto runs = read_logged_runs(log);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(std::find(runs[1].begin(), runs[1].end(), std::string("[0:a]") + kPlainChain + "[a]"),
            runs[1].end());
}

TEST_F(MixProtocolTest, HowEachEndOfTheMixRunIsAnswered) {
  record_session("rec_1");
  std::string five_hundred = "\xFF";  // an invalid byte first, then 500 characters
  for (int i = 0; i < 500; ++i) five_hundred += "错";
  std::ofstream(work_path("stderr.txt"), std::ios::binary) << five_hundred;
  std::string expected_failure = "MIX_FAILED: \xEF\xBF\xBD";
  for (int i = 0; i < 299; ++i) expected_failure += "错";

  std::ofstream(work_path("not-executable")) << "plain file";
  struct Case {
    const char* name;
    std::string script;  // empty: use the plain file above
    std::string error;   // exact, or a prefix when `prefix` is set
    bool prefix = false;
  };
  // The last argument of both runs is the output file.
  const std::string last = "for a; do out=\"$a\"; done\n";
  const Case cases[] = {
      {"empty output", last + ": > \"$out\"\nexit 0", "MIX_EMPTY: 混音产物为空"},
      {"no output", "exit 0", "MIX_READ: 读混音产物失败: No such file or directory"},
      {"long error text", "cat '" + work_path("stderr.txt").string() + "' >&2\nexit 1",
       expected_failure},
      {"killed by a signal", "kill -9 $$", "MIX_FAILED: "},
      {"cannot start", "", "MIX_SPAWN: 起 ffmpeg 失败: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_ffmpeg(c.script.empty() ? work_path("not-executable")
                                : write_script(work_path("fake-ffmpeg"), c.script));
    Outcome outcome = call({{"sessionId", "rec_1"}, {"offsetMs", 0}});
    ASSERT_TRUE(outcome.error);
    if (c.prefix) {
      EXPECT_EQ(outcome.error->rfind(c.error, 0), 0u) << *outcome.error;
      EXPECT_GT(outcome.error->size(), c.error.size());
    } else {
      EXPECT_EQ(*outcome.error, c.error);
    }
    EXPECT_EQ(outcome.stdout_text, "");  // the probes gave nothing to analyse
  }
}

}  // namespace
}  // namespace mixtest
