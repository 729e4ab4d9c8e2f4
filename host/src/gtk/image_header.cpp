#include "image_header.hpp"

#include <algorithm>
#include <initializer_list>

namespace host::gtk {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool starts_with(Bytes bytes, std::initializer_list<std::uint8_t> magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::uint32_t big32(Bytes b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
std::uint32_t big16(Bytes b, std::size_t at) { return std::uint32_t{b[at]} << 8 | b[at + 1]; }
std::uint32_t little32(Bytes b, std::size_t at) {
  return std::uint32_t{b[at + 3]} << 24 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 1]} << 8 | b[at];
}
std::uint32_t little16(Bytes b, std::size_t at) { return std::uint32_t{b[at + 1]} << 8 | b[at]; }

// The first chunk of a PNG is its header: width and height at bytes 16 and 20.
std::optional<ClaimedSize> png_size(Bytes b) {
  if (b.size() < 24 || !std::equal(b.begin() + 12, b.begin() + 16, "IHDR")) return std::nullopt;
  return ClaimedSize{big32(b, 16), big32(b, 20)};
}

// The frame header (a SOF marker) holds height and width; the segments before it are skipped by
// their lengths.
std::optional<ClaimedSize> jpeg_size(Bytes b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xff) return std::nullopt;
    std::uint8_t marker = b[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // no length
      at += 2;
      continue;
    }
    std::uint32_t length = big16(b, at + 2);
    bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      return ClaimedSize{big16(b, at + 7), big16(b, at + 5)};
    }
    if (marker == 0xd9 || marker == 0xda || length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

// An icon file lists its icons (a size byte of 0 means 256); each icon's own data, a bitmap
// header or a whole PNG, may claim more than the list says, so that is read too.
std::optional<ClaimedSize> ico_size(Bytes b) {
  if (b.size() < 6) return std::nullopt;
  std::uint32_t count = little16(b, 4);
  if (count == 0 || b.size() < 6 + 16 * std::size_t{count}) return std::nullopt;
  ClaimedSize largest;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t entry = 6 + 16 * std::size_t{i};
    ClaimedSize listed{b[entry] == 0 ? 256 : b[entry], b[entry + 1] == 0 ? 256 : b[entry + 1]};
    std::size_t data = little32(b, entry + 12);
    std::optional<ClaimedSize> own;
    if (data < b.size()) {
      Bytes icon = b.subspan(data);
      if (starts_with(icon, {0x89, 'P', 'N', 'G'}))
        own = png_size(icon);
      else if (icon.size() >= 12)
        own = ClaimedSize{static_cast<std::int32_t>(little32(icon, 4)),
                          static_cast<std::int32_t>(little32(icon, 8)) / 2};
    }
    for (const ClaimedSize& size : {listed, own.value_or(listed)}) {
      largest.width = std::max(largest.width, std::llabs(size.width));
      largest.height = std::max(largest.height, std::llabs(size.height));
    }
  }
  return largest;
}

}  // namespace

std::string_view image_format(Bytes bytes) {
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return "png";
  if (starts_with(bytes, {0xff, 0xd8, 0xff})) return "jpeg";
  if (starts_with(bytes, {0, 0, 1, 0})) return "ico";
  return {};
}

std::optional<ClaimedSize> claimed_size(std::string_view format, Bytes bytes) {
  if (format == "png") return png_size(bytes);
  if (format == "jpeg") return jpeg_size(bytes);
  if (format == "ico") return ico_size(bytes);
  return std::nullopt;
}

}  // namespace host::gtk
