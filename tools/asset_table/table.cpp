/*
 * Turns the generated arrays into a host::AssetTable: make_table copies the TableData spans, not
 * the data they view, into a PerfectHashTable, which builds both remainder helpers once so that
 * each find costs one hash, two array reads and one key comparison.
 */
#include "tools/asset_table/table.hpp"

#include <algorithm>

#include "tools/asset_table/hash.hpp"

namespace asset_table {
namespace {

class PerfectHashTable final : public host::AssetTable {
 public:
  // FastMod divides by its divisor on construction, so empty spans get divisor 1 instead; find
  // never uses them in that case.
  explicit PerfectHashTable(const TableData& data)
      : data_(data),
        mod_buckets_(
            static_cast<std::uint32_t>(std::max<std::size_t>(data.displacements.size(), 1))),
        mod_entries_(static_cast<std::uint32_t>(std::max<std::size_t>(data.entries.size(), 1))) {}

  std::optional<host::Asset> find(std::string_view key) const override {
    if (data_.entries.empty() || data_.displacements.empty()) return std::nullopt;
    const KeyHash h = hash_key(data_.hash_key, key);
    const Displacement& d = data_.displacements[mod_buckets_(h.g)];
    const Entry& entry = data_.entries[displaced_slot(h, d.d1, d.d2, mod_entries_)];
    if (entry.key != key) return std::nullopt;
    return host::Asset{data_.blob.subspan(entry.offset, entry.length), entry.size};
  }

 private:
  TableData data_;
  FastMod mod_buckets_;
  FastMod mod_entries_;
};

}  // namespace

std::shared_ptr<const host::AssetTable> make_table(const TableData& data) {
  return std::make_shared<PerfectHashTable>(data);
}

}  // namespace asset_table
