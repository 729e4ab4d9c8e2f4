#pragma once
#include <array>
#include <cstdint>

namespace config {

inline constexpr int kIconSize = 32;

// The default window icon: 32 x 32 pixels, 8-bit RGBA, row by row.
const std::array<std::uint8_t, kIconSize * kIconSize * 4>& default_window_icon();

}  // namespace config
