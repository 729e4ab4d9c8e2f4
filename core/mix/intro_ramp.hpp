#pragma once
// Lifting a quiet opening of the microphone track before the speech normaliser levels it.
// Pure computations on the bytes of a mono 8000 Hz 16-bit probe of the track's first 12 seconds;
// callable from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace core {

// Samples per level window: a quarter second at 8000 Hz.
inline constexpr std::size_t kIntroWindowSamples = 2000;

// The little-endian signed 16-bit value of each whole frame's first two bytes (frame_size >= 2).
std::vector<std::int16_t> first_channel_samples(std::span<const std::uint8_t> bytes,
                                                std::size_t frame_size);

// One level in dBFS per whole window; an all-zero window reads -120.0.
std::vector<double> window_dbfs(std::span<const std::int16_t> samples, std::size_t window_length);

// Gains in dB for the first 24 windows against a reference taken from the windows after them;
// none when there are fewer than 32 levels or no window needs lifting. Trailing zeros are dropped.
std::optional<std::vector<double>> intro_ramp_gains(std::span<const double> levels);

// The first n values as texts with one digit after the point.
std::vector<std::string> format_leading_values(std::span<const double> values, std::size_t n);

// The ffmpeg volume filter that applies the gains window by window.
std::string ramp_volume_expr(std::span<const double> gains);

// The gains in list form, each the shortest decimal that reads back to the same double:
// "[0.0, 12.0, 7.25]".
std::string format_gain_list(std::span<const double> gains);

// Analyses a whole probe file (its 44-byte header skipped), prints one line about the result on
// standard output and gives the volume filter, or none when the opening needs no lift.
std::optional<std::string> analyse_intro_ramp(std::span<const std::uint8_t> probe);

}  // namespace core
