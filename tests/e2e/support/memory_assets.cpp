/*
 * Builds an asset table from in-memory file contents, brotli-compressing each file once in the
 * constructor at quality 5. find then returns the stored compressed bytes together with the
 * uncompressed size, looked up by key.
 */
#include "tests/e2e/support/memory_assets.hpp"

#include <brotli/encode.h>

#include <stdexcept>

namespace e2e {

MemoryAssets::MemoryAssets(const std::map<std::string, std::string>& files) {
  for (const auto& [key, content] : files) {
    Entry entry;
    entry.size = content.size();
    std::size_t out_size = BrotliEncoderMaxCompressedSize(content.size());
    // BrotliEncoderMaxCompressedSize gives 0 when it cannot bound the input, so a margin over the
    // raw size is used instead.
    if (out_size == 0) out_size = content.size() + 1024;
    entry.brotli.resize(out_size);
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                               reinterpret_cast<const std::uint8_t*>(content.data()), &out_size,
                               entry.brotli.data()))
      throw std::runtime_error("brotli could not compress " + key);
    // out_size now holds the length actually written, so the buffer is trimmed to the compressed
    // data.
    entry.brotli.resize(out_size);
    entries_.emplace(key, std::move(entry));
  }
}

std::optional<host::Asset> MemoryAssets::find(std::string_view key) const {
  // The std::less<> comparator lets a string_view key be looked up without building a std::string.
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return host::Asset{it->second.brotli, it->second.size};
}

}  // namespace e2e
