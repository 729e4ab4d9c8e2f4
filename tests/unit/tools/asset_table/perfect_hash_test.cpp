// The perfect-hash construction and the lookup over it, on key sets of many sizes.
#include "tools/asset_table/perfect_hash.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/asset_table/hash.hpp"

namespace {

std::vector<std::string> make_keys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) {
    keys.push_back("/assets/chunk-" + std::to_string(i * 7919 % 100003) + ".js");
  }
  return keys;
}

TEST(PerfectHash, EveryKeyFindsItsOwnEntry) {
  for (std::size_t count : {1u, 2u, 5u, 6u, 104u, 519u, 3000u}) {
    SCOPED_TRACE(count);
    const auto owned = make_keys(count);
    const std::vector<std::string_view> keys(owned.begin(), owned.end());
    const auto hash = asset_table::build_perfect_hash(keys);
    ASSERT_TRUE(hash.has_value()) << hash.error();
    EXPECT_EQ(hash->displacements.size(), (count + 4) / 5);
    ASSERT_EQ(hash->key_in_slot.size(), count);
    EXPECT_EQ(std::set<std::size_t>(hash->key_in_slot.begin(), hash->key_in_slot.end()).size(),
              count);

    // Entry i of the table carries key index i in its size field, so a hit shows which key won.
    std::vector<asset_table::Entry> entries;
    for (std::size_t key : hash->key_in_slot) entries.push_back({keys[key], 0, 0, key});
    const auto table = asset_table::make_table({hash->hash_key, hash->displacements, entries, {}});
    for (std::size_t i = 0; i < count; ++i) {
      const auto asset = table->find(keys[i]);
      ASSERT_TRUE(asset.has_value()) << keys[i];
      EXPECT_EQ(asset->size, i);
    }
    EXPECT_FALSE(table->find("/assets/chunk-x.js").has_value());
  }
}

TEST(PerfectHash, NoKeysGivesAnEmptyTable) {
  const auto hash = asset_table::build_perfect_hash({});
  ASSERT_TRUE(hash.has_value());
  const auto table = asset_table::make_table({hash->hash_key, hash->displacements, {}, {}});
  EXPECT_FALSE(table->find("/index.html").has_value());
}

TEST(PerfectHash, DuplicateKeyIsAnError) {
  const std::vector<std::string_view> keys = {"/a.js", "/b.js", "/a.js"};
  const auto hash = asset_table::build_perfect_hash(keys);
  ASSERT_FALSE(hash.has_value());
  EXPECT_NE(hash.error().find("/a.js"), std::string::npos);
}

}  // namespace

namespace {

// The lookup indexes arrays with this remainder, so it must be exact at the edges too.
TEST(FastMod, EqualsTheRemainder) {
  for (std::uint32_t d :
       {1u, 2u, 3u, 7u, 104u, 519u, 65536u, 0x7fffffffu, 0x80000001u, 0xfffffffeu, 0xffffffffu}) {
    const asset_table::FastMod mod(d);
    for (std::uint32_t a :
         {0u, 1u, d - 1, d, d + 1, 2 * d + 5, 0x12345678u, 0xfffffffeu, 0xffffffffu}) {
      EXPECT_EQ(mod(a), a % d) << a << " % " << d;
    }
  }
}

}  // namespace
