#include "config/icon.hpp"

namespace config {
namespace {

using Pixels = std::array<std::uint8_t, kIconSize * kIconSize * 4>;

// A rounded indigo tile with a white ring and tail (a "Q"), drawn at compile time so the icon
// lives in read-only data and needs no image decoder.
constexpr Pixels draw_icon() {
  Pixels p{};
  auto inside_rounded = [](int x, int y) {
    constexpr int r = 7;
    int cx = x < r ? r : (x > kIconSize - 1 - r ? kIconSize - 1 - r : x);
    int cy = y < r ? r : (y > kIconSize - 1 - r ? kIconSize - 1 - r : y);
    int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
  };
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      std::uint8_t* px = &p[static_cast<std::size_t>((y * kIconSize + x) * 4)];
      if (!inside_rounded(x, y)) continue;   // transparent corner
      int dx = 2 * x - 31, dy = 2 * y - 29;  // centre at (15.5, 14.5), doubled
      int d2 = dx * dx + dy * dy;
      bool ring = d2 >= 14 * 14 && d2 <= 20 * 20;
      bool tail = x >= 18 && x <= 25 && y >= 20 && y <= 27 && (x - y) >= -3 && (x - y) <= 0;
      bool white = ring || tail;
      px[0] = white ? 255 : 79;
      px[1] = white ? 255 : 70;
      px[2] = white ? 255 : 229;
      px[3] = 255;
    }
  }
  return p;
}

constexpr Pixels kIcon = draw_icon();

}  // namespace

const Pixels& default_window_icon() { return kIcon; }

}  // namespace config
