// What a capture makes of the buffers its source delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/capture/engine.hpp"
#include "tests/unit/capture/fake_source.hpp"
#include "tests/unit/capture/wav_file.hpp"

namespace {

using quorix_test::FakeCapture;
using quorix_test::FakeCaptureService;
using quorix_test::TempDir;

constexpr core::SampleFormat kPlanarStereo{48000, 2, 32, true, true};
constexpr core::SampleFormat kInterleavedStereo{48000, 2, 32, true, false};

// Bytes of consecutive float samples 0, 1, 2, ... cut to `length` bytes.
std::vector<std::uint8_t> counting_samples(std::size_t length) {
  // Rounds up to whole 4-byte floats so every sample is filled before the cut; for 8194 bytes it
  // holds 2049 floats (8196 bytes), and the last one keeps only 2 of its bytes after the resize.
  std::vector<std::uint8_t> bytes((length + 3) / 4 * 4);
  for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
    const float value = static_cast<float>(i);
    std::memcpy(bytes.data() + i * 4, &value, 4);
  }
  bytes.resize(length);
  return bytes;
}

// One buffer shape and what the engine must make of it; the test delivers it twice, so summary
// bytes and data lengths are twice `written`.
struct BufferCase {
  const char* name;
  std::optional<core::SampleFormat> format;
  std::size_t length;
  // Non-zero means the source could not read the buffer: the test then leaves the data empty, and
  // the "unreadable data" case expects this status as last_status with the buffer length (4096) as
  // last_needed.
  int read_status;
  // expected
  std::uint64_t written;
  // -90001 is what these cases expect for the 16- and 64-bit formats, which write nothing.
  std::int32_t last_status;
  std::uint64_t last_needed;
  // Header values can differ from the format: zero channels become 1 and a rate of 7999 becomes
  // 8000 in these cases.
  std::uint32_t header_rate;
  std::uint16_t header_channels;
};

// Without a format description nothing is written, yet the header still carries 48000 Hz stereo,
// as for an empty buffer.
const BufferCase kCases[] = {
    {"planar stereo of 1024 frames", kPlanarStereo, 8192, 0, 8192, 0, 0, 48000, 2},
    {"planar stereo with a trailing sample", kPlanarStereo, 8196, 0, 8192, 0, 0, 48000, 2},
    {"planar with trailing bytes", core::SampleFormat{44100, 3, 32, true, true}, 8190, 0, 8184, 0,
     0, 44100, 3},
    {"interleaved, not a whole sample", kInterleavedStereo, 8194, 0, 8194, 0, 0, 48000, 2},
    {"planar mono is written as it is", core::SampleFormat{48000, 1, 32, true, true}, 4002, 0, 4002,
     0, 0, 48000, 1},
    {"16-bit integer", core::SampleFormat{48000, 2, 16, false, false}, 4096, 0, 0, -90001, 0, 48000,
     2},
    {"64-bit float", core::SampleFormat{48000, 2, 64, true, false}, 4096, 0, 0, -90001, 0, 48000,
     2},
    {"unreadable data", kInterleavedStereo, 4096, -12, 0, -12, 4096, 48000, 2},
    {"no format description", std::nullopt, 4096, 0, 0, 0, 0, 48000, 2},
    {"no data", kInterleavedStereo, 0, 0, 0, 0, 0, 48000, 2},
    {"no channels fixed", core::SampleFormat{48000, 0, 32, true, false}, 64, 0, 64, 0, 0, 48000, 1},
    {"a rate under 8000 fixed", core::SampleFormat{7999, 2, 32, true, false}, 64, 0, 64, 0, 0, 8000,
     2},
};

class BufferHandling : public testing::TestWithParam<BufferCase> {};

// Starts a capture, delivers the case's buffer twice through the attached handler, then checks the
// stop's counters and the WAV file it leaves.
TEST_P(BufferHandling, WritesWhatTheFormatAllowsAndCountsEveryBuffer) {
  const BufferCase& c = GetParam();
  TempDir data;
  FakeCapture fake;
  FakeCaptureService service(fake);
  core::CaptureEngine engine(service);
  ASSERT_TRUE(engine.start(data.path(), "s1"));

  const auto bytes = counting_samples(c.length);
  // The read status rides in the buffer; data stays empty unless that status is 0, so a failed
  // read carries only its length.
  core::AudioBuffer buffer{c.format, c.length, {}, c.read_status};
  if (c.read_status == 0) buffer.data = bytes;
  fake.deliver(buffer);
  // The second delivery shows the format fixed by the first one is kept and the buffer is handled
  // the same way again.
  fake.deliver(buffer);

  auto summary = engine.stop();
  // The outer result must be a success and must hold a summary; an empty inner value means nothing
  // was running.
  ASSERT_TRUE(summary && *summary);
  EXPECT_EQ((*summary)->callbacks, 2u);
  EXPECT_EQ((*summary)->bytes, 2 * c.written);
  EXPECT_EQ((*summary)->last_status, c.last_status);
  EXPECT_EQ((*summary)->last_needed, c.last_needed);
  // The first-sample time is set only when some bytes were written, so refused, empty and
  // undescribed buffers leave it 0.
  EXPECT_EQ((*summary)->first_sample_at_ms != 0, c.written != 0);

  auto wav = quorix_test::read_wav(data / "recordings/s1/system.wav");
  // 44 header bytes followed by exactly the written samples of both buffers.
  ASSERT_EQ(wav.bytes.size(), 44 + 2 * c.written);
  EXPECT_EQ(wav.data_length(), 2 * c.written);
  // RIFF length counts everything after its own 8 bytes: 44 - 8 = 36 header bytes plus the data.
  EXPECT_EQ(wav.riff_length(), 2 * c.written + 36);
  EXPECT_EQ(wav.rate(), c.header_rate);
  EXPECT_EQ(wav.channels(), c.header_channels);

  // Nothing written means no samples to compare.
  if (c.written == 0) return;
  const std::string first = wav.samples().substr(0, c.written);
  EXPECT_EQ(first, wav.samples().substr(c.written)) << "both buffers are written alike";
  // Planar input is interleaved on write. With 1024 frames and 2 channels, WAV sample k = 3 is
  // frame 1 of channel 1, taken from planar sample 1 * 1024 + 1 = 1025, whose value is 1025.0
  // because counting_samples stores each index as its value.
  if (c.format->planar && c.format->channels >= 2) {
    // Frame f, channel c comes from sample c * frames + f of the planar block.
    const std::size_t channels = c.format->channels;
    // Frames come from the written bytes, so a trailing partial frame of the input is not counted:
    // 8184 / 4 / 3 = 682.
    const std::size_t frames = c.written / 4 / channels;
    for (std::size_t k = 0; k < frames * channels; ++k) {
      ASSERT_EQ(wav.sample(k), static_cast<float>((k % channels) * frames + k / channels)) << k;
    }
  } else {
    // Interleaved and mono data must come out byte for byte as delivered, including a trailing
    // partial sample.
    EXPECT_EQ(first, std::string(bytes.begin(), bytes.end()));
  }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_':
// "16-bit integer" gives "16_bit_integer".
INSTANTIATE_TEST_SUITE_P(Cases, BufferHandling, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    // The cast keeps std::isalnum away from negative char values, which it does not accept.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

// Three 64-byte buffers: a 16-bit one that is refused, a 44100 Hz mono float one that fixes the
// format, and a 96000 Hz stereo one written under the fixed header, so the data is 2 * 64 = 128
// bytes.
TEST(BufferHandling, TheFirstAcceptedBufferFixesTheFormat) {
  TempDir data;
  FakeCapture fake;
  FakeCaptureService service(fake);
  core::CaptureEngine engine(service);
  ASSERT_TRUE(engine.start(data.path(), "s1"));
  const auto bytes = counting_samples(64);
  // A refused buffer fixes nothing; the first float one does; a later format is not taken.
  fake.deliver({core::SampleFormat{22050, 1, 16, false, false}, 64, bytes, 0});
  fake.deliver({core::SampleFormat{44100, 1, 32, true, false}, 64, bytes, 0});
  fake.deliver({core::SampleFormat{96000, 2, 32, true, false}, 64, bytes, 0});
  auto summary = engine.stop();
  ASSERT_TRUE(summary && *summary);
  // The refusal's status stays the last status even though two good buffers follow.
  EXPECT_EQ((*summary)->last_status, -90001) << "never reset by a later good buffer";
  auto wav = quorix_test::read_wav(data / "recordings/s1/system.wav");
  EXPECT_EQ(wav.rate(), 44100u);
  EXPECT_EQ(wav.channels(), 1u);
  EXPECT_EQ(wav.data_length(), 128u);
}

// Brackets the first delivery that carries data with wall-clock readings; the stamp must fall
// between them.
TEST(BufferHandling, FirstSampleTimeIsTakenWhenTheFirstSamplesAreHandled) {
  TempDir data;
  FakeCapture fake;
  FakeCaptureService service(fake);
  core::CaptureEngine engine(service);
  ASSERT_TRUE(engine.start(data.path(), "s1"));
  const auto bytes = counting_samples(64);
  // A zero-length buffer handles no samples, so it must not set the time.
  fake.deliver({kInterleavedStereo, 0, {}, 0});  // no data yet: not the first sample
  const std::uint64_t before = core::wall_clock_ms();
  fake.deliver({kInterleavedStereo, 64, bytes, 0});
  const std::uint64_t after = core::wall_clock_ms();
  // A later delivery that overwrote the stamp would land after `after`, which the last check would
  // catch.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  fake.deliver({kInterleavedStereo, 64, bytes, 0});
  auto summary = engine.stop();
  ASSERT_TRUE(summary && *summary);
  EXPECT_GE((*summary)->first_sample_at_ms, before);
  EXPECT_LE((*summary)->first_sample_at_ms, after);
}

TEST(BufferHandling, BuffersAfterTheStopWriteNothing) {
  TempDir data;
  FakeCapture fake;
  FakeCaptureService service(fake);
  core::CaptureEngine engine(service);
  ASSERT_TRUE(engine.start(data.path(), "s1"));
  const auto bytes = counting_samples(64);
  fake.deliver({kInterleavedStereo, 64, bytes, 0});
  // The handlers still hold the state: a buffer or gap in flight during the stop must find it
  // valid.
  auto handlers = fake.handlers;
  // The stop succeeds first; the copied handlers are then called as a late callback would be.
  ASSERT_TRUE(engine.stop());
  handlers.buffer({kInterleavedStereo, 64, bytes, 0});
  handlers.gap(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  auto wav = quorix_test::read_wav(data / "recordings/s1/system.wav");
  // Only the one buffer from before the stop is in the file: the late buffer and the 5-second gap
  // added nothing.
  EXPECT_EQ(wav.bytes.size(), 44u + 64u);
  EXPECT_EQ(wav.data_length(), 64u);
}

}  // namespace

namespace {

// A capture started on a fake source, read back after its stop.
struct Captured {
  // Members are built in this order: the service refers to the fake and the engine to the service,
  // and they are destroyed the other way round.
  TempDir data;
  FakeCapture fake;
  FakeCaptureService service{fake};
  core::CaptureEngine engine{service};
  // Each instance starts session "s1", so its file is always recordings/s1/system.wav.
  Captured() { EXPECT_TRUE(engine.start(data.path(), "s1")); }
  core::CaptureSummary stop() {
    auto summary = engine.stop();
    EXPECT_TRUE(summary && *summary);
    // A failed stop is recorded by the check above and yields an empty summary, so the caller can
    // go on checking.
    return summary && *summary ? **summary : core::CaptureSummary{};
  }
  quorix_test::WavFile wav() const {
    return quorix_test::read_wav(data / "recordings/s1/system.wav");
  }
};

bool all_zero(const std::string& bytes) {
  return bytes.find_first_not_of('\0') == std::string::npos;
}

// A sequence of buffers, some of them holes, and the file layout and gap count it must produce.
struct HoleCase {
  const char* name;
  std::vector<core::AudioBuffer> buffers;  // data buffers use `counting_samples` of their length
  // Each character stands for one 64-byte block of the file, in order.
  std::string expected;                    // 'd' a 64-byte data buffer, '0' 64 bytes of silence
  std::uint64_t gaps;
  std::int32_t last_status = 0;
};

// A hole carries a length in bytes of the given format but no data and read status 0; the engine
// writes it as silence.
core::AudioBuffer hole(std::size_t length, core::SampleFormat format = kInterleavedStereo) {
  return core::AudioBuffer{format, length, {}, 0, true};
}

// Left without data here; the test fills in the counting samples before delivery.
const core::AudioBuffer kData{kInterleavedStereo, 64, {}, 0};

// Consecutive holes count as one gap: "d00d0" has one run of two holes and one trailing hole, so
// 2. A 71-byte hole keeps only whole 8-byte frames, 64 bytes. 32 bytes at 24000 Hz are 4 frames,
// as long as 8 frames (64 bytes) at the file's 48000 Hz. A 16-bit hole is refused and adds no gap.
TEST(SilenceInTheTrack, AHoleIsWrittenAsSilenceOfItsLength) {
  const HoleCase cases[] = {
      {"a hole between data", {kData, hole(128), kData}, "d00d", 1},
      {"a hole over several buffers is one gap",
       {kData, hole(64), hole(64), kData, hole(64)},
       "d00d0",
       2},
      {"a hole at the very start", {hole(64), kData}, "0d", 1},
      {"a hole keeps whole frames", {kData, hole(64 + 7), kData}, "d0d", 1},
      {"a hole at half the rate lasts as long at the file's rate",
       {kData, hole(32, core::SampleFormat{24000, 2, 32, true, false}), kData},
       "d0d",
       1},
      {"a hole of integer samples is refused like their data",
       {kData, hole(64, core::SampleFormat{48000, 2, 16, false, false}), kData},
       "dd",
       0,
       -90001},
  };
  for (const HoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Captured capture;
    const auto bytes = counting_samples(64);
    // Taken by value so the data can be filled in without changing the case table.
    for (core::AudioBuffer buffer : c.buffers) {
      if (!buffer.hole) buffer.data = bytes;
      capture.fake.deliver(buffer);
    }
    const core::CaptureSummary summary = capture.stop();
    const auto wav = capture.wav();
    ASSERT_EQ(wav.data_length(), 64 * c.expected.size());
    ASSERT_EQ(wav.bytes.size(), 44 + 64 * c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const std::string block = wav.samples().substr(64 * i, 64);
      if (c.expected[i] == '0') {
        EXPECT_TRUE(all_zero(block)) << "block " << i;
      } else {
        EXPECT_EQ(block, std::string(bytes.begin(), bytes.end())) << "block " << i;
      }
    }
    // The number of silent 64-byte blocks the file should hold.
    const auto silent =
        static_cast<std::uint64_t>(std::count(c.expected.begin(), c.expected.end(), '0'));
    EXPECT_EQ(summary.bytes, 64 * c.expected.size());
    EXPECT_EQ(summary.gaps, c.gaps);
    // Silent bytes over bytes per second at 48000 Hz stereo float, rounded down: two silent blocks
    // give 128 * 1000 / 384000 = 0 ms, so every case here expects 0.
    EXPECT_EQ(summary.gap_ms, silent * 64 * 1000 / (48000 * 8));
    EXPECT_EQ(summary.callbacks, c.buffers.size());
    EXPECT_EQ(summary.last_status, c.last_status);
    // Every case delivers at least one data buffer, so the first-sample time is always set.
    EXPECT_NE(summary.first_sample_at_ms, 0u);
  }
}

// 48000 stereo float frames of `ms` milliseconds, in bytes.
constexpr std::uint64_t stereo_bytes(std::uint64_t ms) { return ms * 48 * 8; }

// The first buffer holds 20 ms (7680 bytes). A resume 500 ms after `before` must fill silence from
// the track's end to the same distance after the first sample, which was handled at most `after -
// before` later.
TEST(SilenceInTheTrack, TheTimeWithoutAnOutputIsSilenceUpToWhereTheTrackResumes) {
  Captured capture;
  const auto bytes = counting_samples(stereo_bytes(20));
  const auto before = std::chrono::steady_clock::now();
  capture.fake.deliver({kInterleavedStereo, bytes.size(), bytes, 0});
  const auto after = std::chrono::steady_clock::now();
  // The new output's first buffer starts 500 ms after the first sample was handled.
  capture.fake.resumed(before + std::chrono::milliseconds(500));
  capture.fake.deliver({kInterleavedStereo, bytes.size(), bytes, 0});
  // A track already past the place (a resume that comes late) gets nothing more.
  capture.fake.resumed(before + std::chrono::milliseconds(100));

  // Captured so the gap line printed by the stop can be checked.
  testing::internal::CaptureStdout();
  const core::CaptureSummary summary = capture.stop();
  const std::string out = testing::internal::GetCapturedStdout();
  const auto wav = capture.wav();
  const std::string samples = wav.samples();
  // The second buffer is the last thing in the file, so its start is the total minus its length.
  const std::size_t resumed_at = samples.size() - bytes.size();
  // Between 500 ms minus the handling of the first buffer and 500 ms into the track, whole frames.
  const auto early = std::chrono::duration_cast<std::chrono::microseconds>(after - before).count();
  EXPECT_LE(resumed_at, stereo_bytes(500));
  // Lower bound: 500 ms less the first handling's duration in microseconds, turned into 48 frames
  // per ms of 8 bytes, less one frame for rounding.
  EXPECT_GE(resumed_at, stereo_bytes(500) - static_cast<std::uint64_t>(early) * 48 / 1000 * 8 - 8);
  // The silence ends on a whole stereo float frame.
  EXPECT_EQ(resumed_at % 8, 0u);
  EXPECT_EQ(samples.substr(0, bytes.size()), std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(all_zero(samples.substr(bytes.size(), resumed_at - bytes.size())));
  EXPECT_EQ(samples.substr(resumed_at), std::string(bytes.begin(), bytes.end()));

  EXPECT_EQ(summary.gaps, 1u);
  // Silent bytes in milliseconds, rounded down: if the track resumed at 192000 bytes, 184320
  // silent bytes give 480 ms.
  EXPECT_EQ(summary.gap_ms, (resumed_at - bytes.size()) * 1000 / stereo_bytes(1000));
  EXPECT_EQ(summary.callbacks, 2u) << "a gap is no buffer";
  // The gap line must carry the count 1 and the summary's own gap_ms.
  EXPECT_NE(out.find("[screen-audio] 断档 1 处, 以静音补齐 " + std::to_string(summary.gap_ms) +
                     " 毫秒\n"),
            std::string::npos)
      << out;
}

// A resume seen before any sample has been handled adds no silence, and with no gap the stop
// prints no gap line.
TEST(SilenceInTheTrack, NoGapBeforeTheFirstSampleAndNoLineWithoutOne) {
  Captured capture;
  const auto bytes = counting_samples(64);
  // No track yet: the first sample still marks its beginning.
  capture.fake.resumed(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  capture.fake.deliver({kInterleavedStereo, 64, bytes, 0});
  testing::internal::CaptureStdout();
  const core::CaptureSummary summary = capture.stop();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(summary.bytes, 64u);
  EXPECT_EQ(summary.gaps, 0u);
  EXPECT_EQ(summary.gap_ms, 0u);
  EXPECT_EQ(out.find("断档"), std::string::npos) << out;
}

}  // namespace
