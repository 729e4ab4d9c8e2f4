#pragma once
// Build-time half of the perfect hash: finds a hash key and one displacement pair per bucket so
// that every key lands in its own slot (hash and displace, buckets of about five keys).
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/asset_table/table.hpp"

namespace asset_table {

struct PerfectHash {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> key_in_slot;  // key_in_slot[slot] = index into the keys passed in
};

// Fails only for duplicate keys (or, in theory, when no hash key works within the tries).
std::expected<PerfectHash, std::string> build_perfect_hash(std::span<const std::string_view> keys);

}  // namespace asset_table
