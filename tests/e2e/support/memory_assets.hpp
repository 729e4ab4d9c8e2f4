#pragma once
// An asset table built in memory: each file brotli-compressed once, like the generated table.
#include <map>
#include <string>
#include <vector>

#include "host/assets.hpp"

namespace e2e {

class MemoryAssets final : public host::AssetTable {
 public:
  explicit MemoryAssets(const std::map<std::string, std::string>& files);
  std::optional<host::Asset> find(std::string_view key) const override;

 private:
  struct Entry {
    std::vector<std::uint8_t> brotli;
    std::size_t size = 0;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace e2e
