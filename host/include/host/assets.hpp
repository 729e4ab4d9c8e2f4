#pragma once
// The embedded asset table: compressed files looked up by their exact path key ("/index.html").
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct Asset {
  std::span<const std::uint8_t> brotli;  // one brotli stream holding the file's bytes
  std::size_t size = 0;                  // size of the decompressed file
};

class AssetTable {
 public:
  virtual ~AssetTable() = default;
  virtual std::optional<Asset> find(std::string_view key) const = 0;
};

// The file's bytes, or nullopt when the stream is damaged.
std::optional<std::string> decompress_asset(const Asset& asset);

// The MIME type served for a path, from its extension ("application/octet-stream" when unknown).
std::string_view mime_type_for(std::string_view path);

}  // namespace host
