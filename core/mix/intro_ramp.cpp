/*
 * Turns a probe's bytes into first-channel samples, then into one dBFS level per quarter-second
 * window, then into gains for the first 24 windows measured against the upper quartile of the
 * later windows. The gains become an ffmpeg volume expression with one boost term per lifted
 * window. analyse_intro_ramp runs these steps in order and prints the levels and gains it found.
 */
#include "core/mix/intro_ramp.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/support/console.hpp"

namespace core {
namespace {

// A probe's WAV header is skipped as a fixed size; the structure is not parsed.
constexpr std::size_t kWavHeaderBytes = 44;
// Windows 0..23 (the first 6 seconds) may be lifted; the reference comes from the rest.
constexpr std::size_t kIntroWindows = 24;
// With 32 levels, the 24 intro windows leave at least 8 later windows for the reference.
constexpr std::size_t kMinLevels = 32;
// A gap of 3 dB or less is left alone; a larger gap is lifted by the gap itself, capped at 12 dB.
constexpr double kMinLiftDb = 3.0;
constexpr double kMaxLiftDb = 12.0;
// Further below the reference than this is silence, not a quiet start.
constexpr double kSilenceBelowDb = 25.0;

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Without a format, to_chars gives the shortest text that reads back to the same double; a whole
// number such as 12 gets ".0" appended, while exponent forms, inf and nan are matched by 'e', 'E'
// or 'n' and stay as they are.
std::string shortest_decimal(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc{} ? end : buffer);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::vector<std::int16_t> first_channel_samples(std::span<const std::uint8_t> bytes,
                                                std::size_t frame_size) {
  std::vector<std::int16_t> samples;
  if (frame_size < 2) return samples;
  samples.reserve(bytes.size() / frame_size);
  for (std::size_t at = 0; at + frame_size <= bytes.size(); at += frame_size) {
    // Low byte first: the bytes 0x34 0x12 give 0x1234, and 0xFF 0xFF cast to signed reads -1.
    auto raw = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    samples.push_back(static_cast<std::int16_t>(raw));
  }
  return samples;
}

std::vector<double> window_dbfs(std::span<const std::int16_t> samples, std::size_t window_length) {
  std::vector<double> levels;
  if (window_length == 0) return levels;
  for (std::size_t start = 0; start + window_length <= samples.size(); start += window_length) {
    double sum = 0.0;
    for (std::size_t i = start; i < start + window_length; ++i) {
      double x = static_cast<double>(samples[i]) / 32768.0;
      sum += x * x;
    }
    double rms = std::sqrt(sum / static_cast<double>(window_length));
    // A full-scale window has rms 1 and reads 0 dB; rms 0.5 reads about -6.0 dB.
    levels.push_back(rms > 1e-9 ? 20.0 * std::log10(rms) : -120.0);
  }
  return levels;
}

std::optional<std::vector<double>> intro_ramp_gains(std::span<const double> levels) {
  if (levels.size() < kMinLevels) return std::nullopt;
  std::vector<double> tail(levels.begin() + kIntroWindows, levels.end());
  std::sort(tail.begin(), tail.end());
  std::size_t m = tail.size();
  // The upper quartile of the later windows stands for the level of normal speech.
  double reference = tail[m / 2 + (m - m / 2) / 2];

  std::vector<double> gains(kIntroWindows, 0.0);
  bool any = false;
  for (std::size_t i = 0; i < kIntroWindows; ++i) {
    double difference = reference - levels[i];
    if (difference > kMinLiftDb && difference <= kSilenceBelowDb) {
      gains[i] = std::min(difference, kMaxLiftDb);
      any = true;
    }
  }
  if (!any) return std::nullopt;
  while (gains.back() == 0.0) gains.pop_back();
  return gains;
}

std::vector<std::string> format_leading_values(std::span<const double> values, std::size_t n) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < std::min(n, values.size()); ++i) {
    texts.push_back(fmt::format("{:.1f}", values[i]));
  }
  return texts;
}

std::string ramp_volume_expr(std::span<const double> gains) {
  std::vector<std::string> terms;
  for (std::size_t i = 0; i < gains.size(); ++i) {
    if (!(gains[i] > 0.0)) continue;
    // Window i spans 0.25*i to 0.25*(i+1) seconds, and its term adds 10^(g/20) - 1 there, so a 6
    // dB gain adds about 0.9953, nearly doubling the volume.
    double from = 0.25 * static_cast<double>(i);
    terms.push_back(fmt::format("between(t,{:.2f},{:.2f})*{:.4f}", from, from + 0.25,
                                std::pow(10.0, gains[i] / 20.0) - 1.0));
  }
  return fmt::format("volume=volume='1+{}':eval=frame", join(terms, "+"));
}

std::string format_gain_list(std::span<const double> gains) {
  std::vector<std::string> texts;
  for (double g : gains) texts.push_back(shortest_decimal(g));
  return fmt::format("[{}]", join(texts, ", "));
}

std::optional<std::string> analyse_intro_ramp(std::span<const std::uint8_t> probe) {
  auto body = probe.size() > kWavHeaderBytes ? probe.subspan(kWavHeaderBytes)
                                             : std::span<const std::uint8_t>{};
  auto samples = first_channel_samples(body, 2);
  auto levels = window_dbfs(samples, kIntroWindowSamples);
  auto gains = intro_ramp_gains(levels);
  auto first_levels = join(format_leading_values(levels, 4), "/");
  if (!gains) {
    print_stdout_line(fmt::format("[screen-audio] 开场爬坡补偿: 不补({} 窗, 前 4 窗 {}dB)",
                                  levels.size(), first_levels));
    return std::nullopt;
  }
  print_stdout_line(fmt::format("[screen-audio] 开场爬坡补偿: {} 窗, 前 4 窗 {}dB → 各窗补偿 {}dB",
                                levels.size(), first_levels, format_gain_list(*gains)));
  return ramp_volume_expr(*gains);
}

}  // namespace core
