#pragma once
// The size an image file claims in its header, read before any decoder sees the file: a decoder
// allocates what the header claims before it reads the pixels, so a few bytes claiming a picture
// of a hundred thousand pixels a side would cost gigabytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace host::gtk {

struct ClaimedSize {
  long long width = 0;
  long long height = 0;
  bool operator==(const ClaimedSize&) const = default;
};

// "png", "jpeg" or "ico" by the file's first bytes; empty for anything else.
std::string_view image_format(std::span<const std::uint8_t> bytes);

// The largest picture the file claims (for an icon file, its largest icon); nullopt when the
// header cannot be read.
std::optional<ClaimedSize> claimed_size(std::string_view format,
                                        std::span<const std::uint8_t> bytes);

}  // namespace host::gtk
