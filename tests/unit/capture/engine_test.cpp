// The capture slot, the start's failures and the stop's file and summary, on a fake source.
#include "core/capture/engine.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "core/capture/permission.hpp"
#include "core/capture/wav_header.hpp"
#include "tests/unit/capture/fake_source.hpp"
#include "tests/unit/capture/wav_file.hpp"

namespace {

namespace fs = std::filesystem;
using quorix_test::FakeCapture;
using quorix_test::FakeCaptureService;
using quorix_test::TempDir;
using namespace std::chrono_literals;

// 48 kHz interleaved stereo of 32-bit floats, the format accepted throughout these tests.
constexpr core::SampleFormat kStereo{48000, 2, 32, true, false};

// Members follow the order their references need: fake, then the service holding it, then the
// engine holding the service.
struct Engine {
  TempDir data;
  FakeCapture fake;
  FakeCaptureService service{fake};
  core::CaptureEngine engine{service};
  fs::path wav(const char* session = "s1") const {
    return data / "recordings" / session / "system.wav";
  }
};

// The lookup, the start and later the stop each get a 10-second limit; with no buffer the header
// falls back to 48000 Hz stereo and holds no data.
TEST(CaptureEngine, StopBeforeAnyBufferWritesAnEmptyStereoFile) {
  Engine e;
  ASSERT_TRUE(e.engine.start(e.data.path(), "s1"));
  EXPECT_EQ(e.fake.lookup_limits, std::vector<std::chrono::milliseconds>{10s});
  EXPECT_EQ(e.fake.start_limits, std::vector<std::chrono::milliseconds>{10s});

  testing::internal::CaptureStdout();
  auto summary = e.engine.stop();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(summary && *summary);
  EXPECT_EQ(e.fake.stop_limits, std::vector<std::chrono::milliseconds>{10s});
  EXPECT_EQ(e.fake.sources_alive, 0) << "the source is released by the stop";
  // The summary's JSON keeps this key order and reports zeros for a capture that saw nothing.
  EXPECT_EQ(
      core::capture_summary_json(**summary).dump(),
      R"({"path":)" + host::Json(e.wav().string()).dump() +
          R"(,"first_sample_at_ms":0,"bytes":0,"callbacks":0,"last_status":0,"last_needed":0,)"
          R"("gaps":0,"gap_ms":0})");
  EXPECT_EQ(out, "[screen-audio] 收尾: 回调 0 次, 写入 0 字节, 取值状态 0, 上游要求缓冲 0 字节\n");

  auto wav = quorix_test::read_wav(e.wav());
  EXPECT_EQ(wav.bytes.size(), 44u);
  EXPECT_EQ(wav.bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.riff_length(), 36u);
  EXPECT_EQ(wav.rate(), 48000u);
  EXPECT_EQ(wav.channels(), 2u);
  EXPECT_EQ(wav.data_length(), 0u);

  // Nothing runs any more, also right after a successful stop.
  auto again = e.engine.stop();
  ASSERT_TRUE(again);
  // A second stop succeeds but holds no summary, the same answer as when nothing was ever started.
  EXPECT_FALSE(*again);
}

// One accepted 64-byte buffer and one refused 16-bit one: both are counted as callbacks, only the
// first is written, and the refusal's status appears in the stop's line.
TEST(CaptureEngine, TheStopLogsAndReportsTheCounters) {
  Engine e;
  ASSERT_TRUE(e.engine.start(e.data.path(), "s1"));
  std::vector<std::uint8_t> samples(64);
  e.fake.deliver({kStereo, 64, samples, 0});
  e.fake.deliver({core::SampleFormat{48000, 2, 16, false, false}, 64, samples, 0});
  testing::internal::CaptureStdout();
  auto summary = e.engine.stop();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[screen-audio] 收尾: 回调 2 次, 写入 64 字节, 取值状态 -90001, 上游要求缓冲 0 字节\n");
  ASSERT_TRUE(summary && *summary);
  EXPECT_EQ((*summary)->bytes, 64u);
  EXPECT_EQ((*summary)->callbacks, 2u);
}

// The refused second start has already made its session folder but opened no file and did no
// second lookup, and the first capture keeps writing.
TEST(CaptureEngine, ASecondStartLeavesTheRunningCaptureAlone) {
  Engine e;
  ASSERT_TRUE(e.engine.start(e.data.path(), "s1"));
  auto second = e.engine.start(e.data.path(), "s2");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "ALREADY_CAPTURING: 已有一路系统音频在采集");
  EXPECT_TRUE(fs::is_directory(e.data / "recordings/s2")) << "made before the slot is looked at";
  EXPECT_FALSE(fs::exists(e.wav("s2")));
  EXPECT_EQ(e.fake.lookup_limits.size(), 1u);

  std::vector<std::uint8_t> samples(64);
  e.fake.deliver({kStereo, 64, samples, 0});
  auto summary = e.engine.stop();
  ASSERT_TRUE(summary && *summary);
  EXPECT_EQ((*summary)->bytes, 64u) << "the first capture still writes";
}

// A session id of only dashes is turned down before any folder is made or any lookup is done.
TEST(CaptureEngine, ASessionIdWithoutLetterOrDigitCreatesNothing) {
  Engine e;
  auto started = e.engine.start(e.data.path(), "---");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "INVALID_SESSION_ID");
  EXPECT_FALSE(fs::exists(e.data / "recordings"));
  EXPECT_TRUE(e.fake.lookup_limits.empty());
}

// A file at the recordings path stops the folder creation, and the operating system's message is
// passed on.
TEST(CaptureEngine, ASessionDirectoryThatCannotBeMadeIsReported) {
  Engine e;
  quorix_test::write_file(e.data / "recordings", "a file where the folder belongs");
  auto started = e.engine.start(e.data.path(), "s1");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "screen_audio_start: create_dir_all failed: Not a directory");
}

// One way a start fails after the id check: the lookup's failure, the attach error and the start
// outcome set on the fake, the expected answer, and whether the WAV file exists by then.
struct StartFailure {
  const char* name;
  std::optional<core::LookupFailure> lookup;
  std::optional<std::string> attach_error;
  core::StartOutcome outcome;
  const char* answer;
  bool file_made;
};

// Lookup failures leave no file, while attach and start failures come after it was opened, so they
// leave a 44-byte header.
const StartFailure kStartFailures[] = {
    {"lookup timed out", core::LookupFailure::TimedOut, std::nullopt, core::StartOutcome::Started,
     "取可共享内容超时", false},
    {"no capturable output", core::LookupFailure::NoOutput, std::nullopt,
     core::StartOutcome::Started, "NO_PERMISSION: 拿不到可采集的显示器(通常是未授予屏幕录制权限)",
     false},
    {"attach refused", std::nullopt, "Invalid argument", core::StartOutcome::Started,
     "挂载音频输出失败: Invalid argument", true},
    {"start not confirmed", std::nullopt, std::nullopt, core::StartOutcome::TimedOut,
     "启动采集超时", true},
    {"start failed", std::nullopt, std::nullopt, core::StartOutcome::Failed,
     "START_FAILED: 采集启动失败", true},
};

// After each failure a stop finds nothing running and sends no stop to the source, and a fresh
// start on the same engine works.
TEST(CaptureEngine, AFailedStartLeavesTheSlotEmpty) {
  for (const StartFailure& c : kStartFailures) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.fake.lookup_failure = c.lookup;
    e.fake.attach_error = c.attach_error;
    e.fake.start_outcome = c.outcome;
    auto started = e.engine.start(e.data.path(), "s1");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.answer);
    EXPECT_EQ(e.fake.sources_alive, 0) << "what the start made is released";
    EXPECT_EQ(fs::exists(e.wav()), c.file_made);
    if (c.file_made) {
      auto wav = quorix_test::read_wav(e.wav());
      EXPECT_EQ(wav.bytes.size(), 44u);
      EXPECT_EQ(wav.data_length(), 0u);
    }
    auto stopped = e.engine.stop();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(*stopped);
    EXPECT_TRUE(e.fake.stop_limits.empty()) << "no stop request after a failed start";

    // Assigning a new FakeCapture resets the answers and counters in place; the service still
    // refers to this same object.
    e.fake = FakeCapture{};
    EXPECT_TRUE(e.engine.start(e.data.path(), "s1")) << "a new start is accepted";
  }
}

// A folder at the file's path makes the open fail; the source already found is released.
TEST(CaptureEngine, AFileThatCannotBeOpenedIsReported) {
  Engine e;
  fs::create_directories(e.wav());  // a folder where the file belongs
  auto started = e.engine.start(e.data.path(), "s1");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "建系统音轨文件失败: Is a directory");
  EXPECT_EQ(e.fake.sources_alive, 0);
}

// The descriptor this process holds open on `path`.
int open_descriptor_of(const fs::path& path) {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The error_code form does not throw, and a link that cannot be read gives an empty path that
    // never matches.
    if (fs::read_symlink(entry.path(), error) == path) return std::stoi(entry.path().filename());
  }
  return -1;
}

// Inside the source's stop, dup2 puts a read-only /dev/null on the capture's descriptor, so the
// header rewrite that follows writes to a read-only descriptor and fails with "Bad file
// descriptor".
TEST(CaptureEngine, AHeaderRewriteThatFailsIsReportedAndANewStartIsAccepted) {
  Engine e;
  ASSERT_TRUE(e.engine.start(e.data.path(), "s1"));
  // While the source stops, the capture's file descriptor becomes a read-only one.
  e.fake.on_stop = [&] {
    const int fd = open_descriptor_of(e.wav());
    ASSERT_GE(fd, 0);
    const int read_only = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::dup2(read_only, fd), fd);
    ::close(read_only);
  };
  testing::internal::CaptureStdout();
  auto stopped = e.engine.stop();
  // A failed stop prints no summary line.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no summary line";
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "回填 WAV 头失败: Bad file descriptor");

  e.fake = FakeCapture{};
  // The failed stop still frees the slot, so a start of "s2" is accepted.
  EXPECT_TRUE(e.engine.start(e.data.path(), "s2"));
}

// A throw from inside the lookup escapes start; from then on both start and stop answer with the
// poisoned-lock error instead of working.
TEST(CaptureEngine, AHolderThatFailsInsideTheLockPoisonsIt) {
  Engine e;
  e.fake.on_lookup = [] { throw std::runtime_error("lookup broke"); };
  EXPECT_THROW((void)e.engine.start(e.data.path(), "s1"), std::runtime_error);
  e.fake.on_lookup = nullptr;
  auto started = e.engine.start(e.data.path(), "s1");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "采集状态锁已中毒");
  auto stopped = e.engine.stop();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "采集状态锁已中毒");
}

// The 0xFF byte is not valid UTF-8; the summary path carries U+FFFD (EF BF BD) in its place.
TEST(CaptureEngine, SummaryKeepsThePathReadableWhenItIsNotUtf8) {
  Engine e;
  const fs::path data_dir = e.data / "data\xff";
  ASSERT_TRUE(e.engine.start(data_dir, "s1"));
  auto summary = e.engine.stop();
  ASSERT_TRUE(summary && *summary);
  EXPECT_EQ((*summary)->path, (e.data / "data\xEF\xBF\xBD/recordings/s1/system.wav").string());
}

// 1000 data bytes, 44100 Hz, 3 channels: RIFF length 1036 (0x040C), format tag 3 for IEEE float,
// byte rate 44100 * 12 = 529200 (0x081330), block align 12, 32 bits, data length 1000 (0x03E8).
TEST(WavHeader, LaysOutAFloatHeader) {
  const core::WavHeader header = core::wav_header(1000, 44100, 3);
  const std::string expected(
      "RIFF\x0C\x04\x00\x00WAVEfmt \x10\x00\x00\x00\x03\x00\x03\x00\x44\xAC\x00\x00"
      "\x30\x13\x08\x00\x0C\x00\x20\x00"
      "data\xE8\x03\x00\x00",
      44);
  EXPECT_EQ(std::string(header.begin(), header.end()), expected);
}

// A length that fits 36 + length in 32 bits is returned unchanged, even if it is not whole frames;
// 5 GiB of stereo is cut to a multiple of 8 within one frame of that limit.
TEST(WavHeader, LengthsPastTheFieldHoldWholeFrames) {
  EXPECT_EQ(core::wav_data_length(1000, 2), 1000u);
  EXPECT_EQ(core::wav_data_length(0xFFFFFFFFull - 36, 1), 0xFFFFFFFFu - 36);
  const std::uint32_t capped = core::wav_data_length(std::uint64_t{5} << 30, 2);
  EXPECT_EQ(capped % 8, 0u);
  EXPECT_LE(std::uint64_t{capped} + 36, 0xFFFFFFFFull);
  EXPECT_GT(capped, 0xFFFFFFFFu - 36 - 8);
}

// The permission check looks up with a 3-second limit, answers true only when a source comes back,
// and releases that source at once.
TEST(CapturePermission, GrantedOnlyWhenAnOutputIsFoundWithinThreeSeconds) {
  const std::optional<core::LookupFailure> cases[] = {std::nullopt, core::LookupFailure::TimedOut,
                                                      core::LookupFailure::NoOutput};
  for (const auto& failure : cases) {
    FakeCapture fake;
    fake.lookup_failure = failure;
    FakeCaptureService service(fake);
    EXPECT_EQ(core::capture_permitted(service), !failure);
    EXPECT_EQ(fake.lookup_limits, std::vector<std::chrono::milliseconds>{3s});
    EXPECT_EQ(fake.sources_alive, 0) << "the source found is released at once";
  }
}

}  // namespace
