#pragma once
// A local image file as a data URL, for images of pasted HTML whose source is a file on disk.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Larger files are refused before anything is read.
inline constexpr std::uint64_t kLocalImageLimit = 64ull * 1024 * 1024;

// "data:{mime};base64,{data}", or the error text: "unsupported image ext: {}", "stat failed: {}",
// "not a file", "file too large (>64MB)", "read failed: {}". The path is taken as it is;
// symbolic links are followed. Reads up to 64 MiB: call it off the main thread.
std::expected<std::string, std::string> read_local_image_data_url(const std::string& path);

// The extension of the path's last component as written (nullopt when there is none).
std::optional<std::string_view> image_extension(std::string_view path);

}  // namespace core
