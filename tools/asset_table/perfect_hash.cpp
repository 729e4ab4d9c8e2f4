#include "tools/asset_table/perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_set>

#include "tools/asset_table/hash.hpp"

namespace asset_table {
namespace {

constexpr std::size_t kKeysPerBucket = 5;
constexpr int kHashKeyTries = 64;

// Tries one hash key; empty result when some bucket finds no free slots.
std::optional<PerfectHash> try_hash_key(std::span<const std::string_view> keys,
                                        std::uint64_t hash_key_value) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  const std::size_t bucket_count = (keys.size() + kKeysPerBucket - 1) / kKeysPerBucket;

  // The same remainders as the lookup's (table.cpp), so both sides agree slot for slot.
  const FastMod mod_buckets(static_cast<std::uint32_t>(bucket_count));
  const FastMod mod_n(n);
  std::vector<KeyHash> hashes(keys.size());
  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::uint32_t i = 0; i < n; ++i) {
    hashes[i] = hash_key(hash_key_value, keys[i]);
    buckets[mod_buckets(hashes[i].g)].push_back(i);
  }

  // The fullest buckets go first, while most slots are still free.
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  PerfectHash result{hash_key_value, std::vector<Displacement>(bucket_count),
                     std::vector<std::size_t>(keys.size(), kFree)};
  // Marks the slots taken by the pair being tried, so two keys of one bucket cannot share one.
  std::vector<std::uint64_t> tried_in(keys.size(), 0);
  std::uint64_t attempt = 0;

  for (std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) break;  // sorted by size: the rest are empty too
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++attempt;
        bool fits = true;
        for (std::uint32_t i : members) {
          const std::uint32_t slot = displaced_slot(hashes[i], d1, d2, mod_n);
          if (result.key_in_slot[slot] != kFree || tried_in[slot] == attempt) {
            fits = false;
            break;
          }
          tried_in[slot] = attempt;
        }
        if (!fits) continue;
        for (std::uint32_t i : members)
          result.key_in_slot[displaced_slot(hashes[i], d1, d2, mod_n)] = i;
        result.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return result;
}

}  // namespace

std::expected<PerfectHash, std::string> build_perfect_hash(std::span<const std::string_view> keys) {
  std::unordered_set<std::string_view> seen;
  for (std::string_view key : keys) {
    if (!seen.insert(key).second) return std::unexpected("duplicate key " + std::string(key));
  }
  if (keys.empty()) return PerfectHash{};

  // A fixed sequence of hash keys keeps the generated table the same from build to build.
  std::uint64_t candidate = 0x243f6a8885a308d3ULL;
  for (int t = 0; t < kHashKeyTries; ++t) {
    candidate = detail::avalanche(candidate + 0x9e3779b97f4a7c15ULL);
    if (auto found = try_hash_key(keys, candidate)) return std::move(*found);
  }
  return std::unexpected("no perfect hash found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace asset_table
