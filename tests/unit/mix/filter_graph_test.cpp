/*
 * Checks the filter text built for mixing the microphone track with the system track.
 * microphone_chain makes the microphone mono, then applies the optional ramp, then the speech
 * normaliser. mix_filter_graph places that chain on input 0. With a system track it adds a chain
 * on input 1: a delay or a trim for the offset, then silencing of muted ranges, then cutting of
 * paused ranges. Each step reads the label the previous step wrote, and amix joins both tracks
 * into [a]. Without a system track, only the microphone chain is emitted.
 */
#include "core/mix/filter_graph.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace core {
namespace {

constexpr const char* kPlainChain = "aformat=channel_layouts=mono,speechnorm=e=12.5:r=0.0001:l=1";
constexpr const char* kMix = "amix=inputs=2:duration=longest:dropout_transition=0:normalize=0[a]";

TEST(MicrophoneChain, RampGoesBetweenMonoAndNormaliser) {
  // With no ramp, the chain is just the mono conversion followed by the normaliser.
  EXPECT_EQ(microphone_chain(std::nullopt), kPlainChain);
  EXPECT_EQ(microphone_chain("volume=volume='1+x':eval=frame"),
            "aformat=channel_layouts=mono,volume=volume='1+x':eval=frame,"
            "speechnorm=e=12.5:r=0.0001:l=1");
}

TEST(MixFilterGraph, WithoutSystemTrackOffsetAndMutesAreIgnored) {
  std::vector<MutedRange> muted{{1, 2}};
  // Without a system track, the chain writes straight to [a], and the offset and muted ranges are
  // ignored.
  EXPECT_EQ(mix_filter_graph("M", false, 0, {}), "[0:a]M[a]");
  EXPECT_EQ(mix_filter_graph("M", false, -2500, muted), "[0:a]M[a]");
}

TEST(MixFilterGraph, OffsetAndMutedRanges) {
  struct Case {
    // An offset of 0 adds no filter. A positive offset becomes adelay in milliseconds. A negative
    // offset becomes an atrim start in seconds with three decimals, for example -42 gives 0.042
    // and -123456789 gives 123456.789.
    std::int64_t offset_ms;
    // Ranges that are empty or inverted ({30,30}, {7,3}, {9,8}) are dropped. Bounds are rounded to
    // three decimals (1.23456 gives 1.235, 0.0004 gives 0.000), and several ranges are joined with
    // '+' into one enable expression written to [sm].
    std::vector<MutedRange> muted;
    std::string system_part;  // between "[0:a]M[m];" and the mix
  };
  const Case cases[] = {
      {0, {}, "[m][1:a]"},
      {1, {}, "[1:a]adelay=1:all=1[s];[m][s]"},
      {1500, {}, "[1:a]adelay=1500:all=1[s];[m][s]"},
      {-1, {}, "[1:a]atrim=start=0.001,asetpts=PTS-STARTPTS[s];[m][s]"},
      {-42, {}, "[1:a]atrim=start=0.042,asetpts=PTS-STARTPTS[s];[m][s]"},
      {-1000, {}, "[1:a]atrim=start=1.000,asetpts=PTS-STARTPTS[s];[m][s]"},
      {-2500, {}, "[1:a]atrim=start=2.500,asetpts=PTS-STARTPTS[s];[m][s]"},
      {-123456789, {}, "[1:a]atrim=start=123456.789,asetpts=PTS-STARTPTS[s];[m][s]"},
      // The magnitude of the smallest offset does not fit a signed 64-bit value.
      {std::numeric_limits<std::int64_t>::min(),
       {},
       "[1:a]atrim=start=9223372036854775.808,asetpts=PTS-STARTPTS[s];[m][s]"},
      {1500,
       {{10, 20.5}, {30, 30}},
       "[1:a]adelay=1500:all=1[s];[s]volume=0:enable='between(t,10.000,20.500)'[sm];[m][sm]"},
      {0, {{5, 5}, {7, 3}}, "[m][1:a]"},
      {0, {{1, 2}}, "[1:a]volume=0:enable='between(t,1.000,2.000)'[sm];[m][sm]"},
      {0, {{0.0004, 1}}, "[1:a]volume=0:enable='between(t,0.000,1.000)'[sm];[m][sm]"},
      {-500,
       {{1.23456, 2.0005}, {9, 8}, {3, 4.25}},
       "[1:a]atrim=start=0.500,asetpts=PTS-STARTPTS[s];"
       "[s]volume=0:enable='between(t,1.235,2.001)+between(t,3.000,4.250)'[sm];[m][sm]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset_ms);
    // The expected text is the microphone chain labelled [m], then the system part, then the fixed
    // mix.
    EXPECT_EQ(mix_filter_graph("M", true, c.offset_ms, c.muted),
              std::string("[0:a]M[m];") + c.system_part + kMix);
  }
}

// Paused spans are cut out of the system track after the muted ones are silenced, so the track
// stays in step with the microphone's, which has no gap where the recording was paused.
TEST(MixFilterGraph, PausedRangesAreCutFromTheSystemTrack) {
  struct Case {
    std::int64_t offset_ms;
    std::vector<MutedRange> muted;
    std::vector<TimeRange> paused;
    std::string system_part;
  };
  // aselect keeps only samples outside the paused spans, and asetpts=N/SR/TB gives them new
  // timestamps from their sample count, so the gap closes; the result is labelled [sp].
  const std::string cut = "aselect='not(between(t,2.000,6.000))',asetpts=N/SR/TB[sp];";
  // The rows show the order delay, then mute, then cut. With no other step, the cut reads [1:a]
  // directly.
  const Case cases[] = {
      {0, {}, {{2, 6}}, "[1:a]" + cut + "[m][sp]"},
      {250, {}, {{2, 6}}, "[1:a]adelay=250:all=1[s];[s]" + cut + "[m][sp]"},
      {0,
       {{1, 2}},
       {{2, 6}, {8.5, 9}},
       "[1:a]volume=0:enable='between(t,1.000,2.000)'[sm];"
       "[sm]aselect='not(between(t,2.000,6.000)+between(t,8.500,9.000))',asetpts=N/SR/TB[sp];"
       "[m][sp]"},
      {0, {}, {{6, 6}, {9, 2}}, "[m][1:a]"},  // empty spans cut nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system_part);
    EXPECT_EQ(mix_filter_graph("M", true, c.offset_ms, c.muted, c.paused),
              std::string("[0:a]M[m];") + c.system_part + kMix);
  }
  const std::vector<TimeRange> paused{{2, 6}};
  // Without a system track, paused spans are ignored just like muted ones.
  EXPECT_EQ(mix_filter_graph("M", false, 0, {}, paused), "[0:a]M[a]");
}

}  // namespace
}  // namespace core
