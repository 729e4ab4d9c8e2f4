/*
 * Checks the analysis that raises a quiet opening of a recording. first_channel_samples reads the
 * first 16-bit little-endian channel of each whole frame. window_dbfs turns each full window of
 * samples into an RMS level in dBFS, with -120 for silence. intro_ramp_gains compares the first 24
 * levels with a reference taken from the rest and returns per-window gains, or nothing. The
 * formatters turn the gains into log text and a volume expression, and analyse_intro_ramp runs all
 * of these on a probe with a 44-byte header, printing one line and returning the expression when
 * there is a lift.
 */
#include "core/mix/intro_ramp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace core {
namespace {

using Levels = std::vector<double>;

TEST(FirstChannelSamples, TakesLittleEndianFirstTwoBytesOfEachWholeFrame) {
  // Nine bytes: with two-byte frames that is four whole frames plus one spare byte, which is
  // dropped.
  const std::vector<std::uint8_t> bytes{0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0x7F};
  EXPECT_EQ(first_channel_samples(bytes, 2), (std::vector<std::int16_t>{1, -1, -32768, 32767}));
  // Four-byte frames: the second channel and the odd last byte are ignored.
  EXPECT_EQ(first_channel_samples(bytes, 4), (std::vector<std::int16_t>{1, -32768}));
}

TEST(WindowDbfs, LevelsOfKnownWindows) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> samples;
    Levels expected;
  };
  std::vector<std::int16_t> one_sample(2000, 0);
  one_sample[700] = 1;
  // 5999 samples: one full-scale window, one silent window, and a 1999-sample tail that is too
  // short to be a window.
  std::vector<std::int16_t> two_windows(4000 + 1999, 0);
  std::fill(two_windows.begin(), two_windows.begin() + 2000, std::int16_t{-32768});
  const Case cases[] = {
      {"silent", std::vector<std::int16_t>(2000, 0), {-120.0}},
      {"full scale", std::vector<std::int16_t>(2000, -32768), {0.0}},
      // 20*log10(1/32768/sqrt(2000)): quieter than the value given to silence.
      {"one sample of 1", one_sample, {20.0 * std::log10(1.0 / 32768.0 / std::sqrt(2000.0))}},
      {"short tail dropped", two_windows, {0.0, -120.0}},
      {"fewer than one window", std::vector<std::int16_t>(1999, 1000), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Levels levels = window_dbfs(c.samples, 2000);
    ASSERT_EQ(levels.size(), c.expected.size());
    for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_DOUBLE_EQ(levels[i], c.expected[i]);
  }
  // -123.32 ≈ 20*log10(1/32768) + 20*log10(1/sqrt(2000)) ≈ -90.31 - 33.01.
  EXPECT_NEAR(window_dbfs(one_sample, 2000)[0], -123.32, 0.005);
}

// 24 opening windows at 0 dB, then a tail; the opening windows are overridden per case.
Levels flat_levels(std::size_t n) { return Levels(n, 0.0); }

// 24 opening windows plus at least 8 tail windows are required: 31 levels give nothing, and 32
// give gains.
TEST(IntroRampGains, NeedsThirtyTwoLevels) {
  Levels levels = flat_levels(31);
  levels[0] = -10.0;
  EXPECT_FALSE(intro_ramp_gains(levels));
  levels.push_back(0.0);
  EXPECT_TRUE(intro_ramp_gains(levels));
}

TEST(IntroRampGains, ReferenceIsTheUpperQuartileElementOfTheSortedTail) {
  // m = 8: sorted tail -40 -35 -30 -25 -20 -15 -10 -5, index 6 is -10 (median would be -22.5).
  Levels levels = flat_levels(24);
  for (double v : {-20.0, -5.0, -35.0, -10.0, -40.0, -25.0, -15.0, -30.0}) levels.push_back(v);
  for (std::size_t i = 0; i < 24; ++i) levels[i] = -10.0;  // at the reference: no gain
  levels[2] = -17.0;
  auto gains = intro_ramp_gains(levels);
  ASSERT_TRUE(gains);
  // Window 2 is 7 dB below the -10 reference, so it gets 7. The other opening windows match the
  // reference and give 0, and the zeros after the last gain are dropped.
  EXPECT_EQ(*gains, (Levels{0.0, 0.0, 7.0}));

  // m = 24 (a full probe): index 18 of the sorted tail.
  Levels full = flat_levels(24);
  for (int k = 0; k < 24; ++k) full.push_back(-static_cast<double>(k));  // sorted: -23..0
  for (std::size_t i = 0; i < 24; ++i) full[i] = -5.0;                   // reference -5: no gain
  full[0] = -15.0;
  // The tail sorted ascending runs from -23 to 0, and its index 18 is -5; window 0 at -15 is
  // therefore 10 below.
  EXPECT_EQ(intro_ramp_gains(full), (Levels{10.0}));
}

TEST(IntroRampGains, DifferenceBounds) {
  const double above3 = std::nextafter(3.0, 4.0);
  const double above25 = std::nextafter(25.0, 26.0);
  struct Case {
    double difference;
    double gain;  // 0.0: no gains at all
  };
  // A difference of 3 or less gives no gain. Just above 3, the gain equals the difference, capped
  // at 12 up to 25. Above 25, the window is taken as silence, and a negative difference gives
  // nothing.
  const Case cases[] = {
      {3.0, 0.0},   {above3, above3}, {7.25, 7.25},   {12.0, 12.0},
      {12.5, 12.0}, {25.0, 12.0},     {above25, 0.0}, {-6.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difference);
    Levels levels = flat_levels(48);  // reference 0.0, so difference = -level exactly
    levels[5] = -c.difference;
    auto gains = intro_ramp_gains(levels);
    if (c.gain == 0.0) {
      EXPECT_FALSE(gains);
    } else {
      ASSERT_TRUE(gains);
      // The expected gains stop at window 5 because zeros after the last gain are dropped.
      Levels expected(6, 0.0);
      expected[5] = c.gain;
      EXPECT_EQ(*gains, expected);
    }
  }
}

TEST(IntroRampGains, KeepsInnerAndLeadingZerosDropsTrailingOnes) {
  Levels levels = flat_levels(48);
  levels[1] = -15.0;
  levels[2] = -10.0;
  levels[3] = -4.0;
  levels[6] = -30.0;  // silence, not a quiet start
  levels[7] = -5.0;
  // Window 1 is 15 below, capped to 12. Windows 2, 3 and 7 get their differences of 10, 4 and 5.
  // Window 6 is 30 below, past 25, so it gets 0, as do the untouched windows 0, 4 and 5.
  EXPECT_EQ(intro_ramp_gains(levels), (Levels{0.0, 12.0, 10.0, 4.0, 0.0, 0.0, 0.0, 5.0}));
}

TEST(IntroRampGains, OnlyTheFirstTwentyFourWindowsAreLifted) {
  Levels levels = flat_levels(48);
  levels[24] = -10.0;  // part of the tail, never lifted
  // The tail's index 18 is still 0, so no opening window differs from the reference and there are
  // no gains.
  EXPECT_FALSE(intro_ramp_gains(levels));
}

TEST(FormatLeadingValues, OneDigitAfterThePoint) {
  // Only the first 4 values are formatted, each rounded to one decimal: -30.06 gives -30.1.
  EXPECT_EQ(format_leading_values(Levels{-60, -45.04, -30.06, -24, -1}, 4),
            (std::vector<std::string>{"-60.0", "-45.0", "-30.1", "-24.0"}));
  EXPECT_EQ(format_leading_values(Levels{-120, 0}, 4), (std::vector<std::string>{"-120.0", "0.0"}));
  EXPECT_TRUE(format_leading_values(Levels{}, 4).empty());
}

TEST(RampVolumeExpr, TermsForPositiveGainsOnly) {
  // Window i covers t from 0.25*i to 0.25*(i+1), and its factor is 10^(gain/20) - 1 to four
  // decimals, for example 12 dB gives 3.9811 - 1 = 2.9811 and 6 dB gives 0.9953. Windows with no
  // gain add no term.
  EXPECT_EQ(ramp_volume_expr(Levels{0.0, 12.0, 10.0, 4.0}),
            "volume=volume='1+between(t,0.25,0.50)*2.9811+between(t,0.50,0.75)*2.1623+"
            "between(t,0.75,1.00)*0.5849':eval=frame");
  EXPECT_EQ(ramp_volume_expr(Levels{0.0, 0.0, 6.0}),
            "volume=volume='1+between(t,0.50,0.75)*0.9953':eval=frame");
  EXPECT_EQ(ramp_volume_expr(Levels{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                    0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 12.0}),
            "volume=volume='1+between(t,5.75,6.00)*2.9811':eval=frame");
}

TEST(FormatGainList, ShortestRoundTripWithAPoint) {
  // Whole numbers keep a trailing ".0"; other values print with the shortest digits that read back
  // to the same double.
  EXPECT_EQ(format_gain_list(Levels{0.0, 12.0, 10.0, 4.0}), "[0.0, 12.0, 10.0, 4.0]");
  EXPECT_EQ(format_gain_list(Levels{7.25, std::nextafter(3.0, 4.0), 0.1 + 0.2}),
            "[7.25, 3.0000000000000004, 0.30000000000000004]");
}

// A probe file: 44 header bytes, then 16-bit samples of a square wave of the given amplitude per
// quarter second.
std::vector<std::uint8_t> probe_of(const std::vector<int>& amplitudes) {
  // The 44 header bytes are zero; the analysis skips them before reading samples.
  std::vector<std::uint8_t> bytes(44, 0);
  for (int amplitude : amplitudes) {
    // 2000 samples make one window, and the alternating sign gives an RMS equal to the amplitude.
    for (int s = 0; s < 2000; ++s) {
      auto v =
          static_cast<std::uint16_t>(static_cast<std::int16_t>(s % 2 ? amplitude : -amplitude));
      bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  return bytes;
}

struct Analysis {
  std::optional<std::string> expr;
  std::string line;
};

Analysis analyse(const std::vector<std::uint8_t>& probe) {
  // The analysis prints its log line to standard output, so the output is captured and compared.
  testing::internal::CaptureStdout();
  auto expr = analyse_intro_ramp(probe);
  return {expr, testing::internal::GetCapturedStdout()};
}

TEST(AnalyseIntroRamp, QuietOpeningIsLifted) {
  // 328 ~ -40 dBFS for the first second, 3277 ~ -20 dBFS after it.
  std::vector<int> amplitudes(48, 3277);
  std::fill(amplitudes.begin(), amplitudes.begin() + 4, 328);
  Analysis a = analyse(probe_of(amplitudes));
  EXPECT_EQ(a.line,
            "[screen-audio] 开场爬坡补偿: 48 窗, 前 4 窗 -40.0/-40.0/-40.0/-40.0dB → 各窗补偿 "
            "[12.0, 12.0, 12.0, 12.0]dB\n");
  EXPECT_EQ(a.expr,
            "volume=volume='1+between(t,0.00,0.25)*2.9811+between(t,0.25,0.50)*2.9811+"
            "between(t,0.50,0.75)*2.9811+between(t,0.75,1.00)*2.9811':eval=frame");
}

TEST(AnalyseIntroRamp, NoLiftCases) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> probe;
    std::string line;
  };
  std::vector<std::uint8_t> forty_five(45, 0);
  // 45 bytes leave one byte after the header, which is no whole sample, so there are 0 windows.
  // Two windows are below the 32 needed. An even level gives differences of 0.
  const Case cases[] = {
      {"45 bytes: no sample", forty_five, "[screen-audio] 开场爬坡补偿: 不补(0 窗, 前 4 窗 dB)\n"},
      {"two windows", probe_of({3277, 0}),
       "[screen-audio] 开场爬坡补偿: 不补(2 窗, 前 4 窗 -20.0/-120.0dB)\n"},
      {"even level", probe_of(std::vector<int>(48, 3277)),
       "[screen-audio] 开场爬坡补偿: 不补(48 窗, 前 4 窗 -20.0/-20.0/-20.0/-20.0dB)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Analysis a = analyse(c.probe);
    EXPECT_EQ(a.line, c.line);
    // In none of these cases is a volume expression returned, and the line states that there is no
    // lift.
    EXPECT_FALSE(a.expr);
  }
}

}  // namespace
}  // namespace core
