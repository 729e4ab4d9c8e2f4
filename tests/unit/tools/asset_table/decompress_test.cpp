// decompress_asset on streams that are not what the table says they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets_fixture.hpp"

namespace {

struct Damage {
  const char* name;
  std::size_t keep;                 // bytes of the stream kept
  std::vector<std::uint8_t> extra;  // bytes appended after them
  long size_change;                 // added to the recorded size
};

TEST(DecompressAsset, DamagedStreamOrWrongSizeGivesNothing) {
  const auto asset = assets_fixture()->find("/assets/index-3f9a1c2b.js");
  ASSERT_TRUE(asset.has_value());
  const std::size_t n = asset->brotli.size();
  ASSERT_GT(n, 4u);
  ASSERT_TRUE(host::decompress_asset(*asset).has_value());

  const std::vector<Damage> cases = {
      {"no bytes", 0, {}, 0},
      {"cut by one byte", n - 1, {}, 0},
      {"cut in half", n / 2, {}, 0},
      {"trailing byte", n, {0x00}, 0},
      {"second stream appended", n, {0x06}, 0},  // 0x06 is a whole empty stream
      {"size one more", n, {}, +1},
      {"size one less", n, {}, -1},
      {"size zero", n, {}, -static_cast<long>(asset->size)},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    std::vector<std::uint8_t> stream(asset->brotli.begin(), asset->brotli.begin() + d.keep);
    stream.insert(stream.end(), d.extra.begin(), d.extra.end());
    const host::Asset damaged{stream, asset->size + d.size_change};
    EXPECT_FALSE(host::decompress_asset(damaged).has_value());
  }
}

TEST(DecompressAsset, EmptyStreamIsNotAnEmptyFile) {
  // A valid empty file still has a one-byte stream; zero bytes are a missing stream.
  const std::vector<std::uint8_t> empty_stream = {0x06};
  EXPECT_EQ(host::decompress_asset({empty_stream, 0}), std::string());
  EXPECT_FALSE(host::decompress_asset({{}, 0}).has_value());
}

}  // namespace
