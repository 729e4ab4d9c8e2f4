// Lookup in the generated perfect-hash table against the other layouts it could have had (a
// sorted table with binary search, a hash map built at start), over the 519 keys of a front end
// shaped like the product's; and the serving cost of its ~10 MB main bundle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_site.hpp"

namespace fs = std::filesystem;

namespace {

struct Site {
  std::vector<std::string> keys;    // in a shuffled order, as requests would come
  std::vector<std::string> misses;  // near misses: one byte changed, a suffix, a prefix
  std::string main_bundle;
};

const Site& site() {
  static const Site s = [] {
    Site out;
    std::uintmax_t biggest = 0;
    for (const auto& item : fs::recursive_directory_iterator(SITE_DIR)) {
      if (!item.is_regular_file()) continue;
      out.keys.push_back("/" + fs::relative(item.path(), SITE_DIR).generic_string());
      if (item.file_size() > biggest) {
        biggest = item.file_size();
        out.main_bundle = out.keys.back();
      }
    }
    std::shuffle(out.keys.begin(), out.keys.end(), std::mt19937_64(7));
    for (std::size_t i = 0; i < out.keys.size(); ++i) {
      std::string key = out.keys[i];
      if (i % 3 == 0) key[key.size() / 2] ^= 1;
      if (i % 3 == 1) key += "x";
      if (i % 3 == 2) key.pop_back();
      out.misses.push_back(key);
    }
    return out;
  }();
  return s;
}

// The alternative layout: entries sorted by key, binary search.
class SortedTable final : public host::AssetTable {
 public:
  explicit SortedTable(const host::AssetTable& source) {
    for (const auto& key : site().keys) entries_.push_back({key, *source.find(key)});
    std::sort(entries_.begin(), entries_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::optional<host::Asset> find(std::string_view key) const override {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const auto& e, std::string_view k) { return e.first < k; });
    if (it == entries_.end() || it->first != key) return std::nullopt;
    return it->second;
  }

 private:
  std::vector<std::pair<std::string_view, host::Asset>> entries_;
};

// A map filled at start: what the table would cost without any build-time layout.
class MapTable final : public host::AssetTable {
 public:
  explicit MapTable(const host::AssetTable& source) {
    for (const auto& key : site().keys) map_.emplace(key, *source.find(key));
  }
  std::optional<host::Asset> find(std::string_view key) const override {
    auto it = map_.find(std::string(key));
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::unordered_map<std::string, host::Asset> map_;
};

const host::AssetTable& table_of(int kind) {
  static const auto perfect = bench_site();
  static const SortedTable sorted(*perfect);
  static const MapTable map(*perfect);
  if (kind == 0) return *perfect;
  if (kind == 1) return sorted;
  return map;
}

const char* kKinds[] = {"perfect_hash", "sorted_binary_search", "unordered_map"};

void BM_LookupAllKeys(benchmark::State& state) {
  const auto& table = table_of(static_cast<int>(state.range(0)));
  const auto& keys = site().keys;
  for (auto _ : state) {
    for (const auto& key : keys) benchmark::DoNotOptimize(table.find(key));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(keys.size()));
  state.SetLabel(std::string(kKinds[state.range(0)]) + ", " + std::to_string(keys.size()) +
                 " keys");
}
BENCHMARK(BM_LookupAllKeys)->DenseRange(0, 2);

void BM_LookupMisses(benchmark::State& state) {
  const auto& table = table_of(static_cast<int>(state.range(0)));
  const auto& keys = site().misses;
  for (auto _ : state) {
    for (const auto& key : keys) benchmark::DoNotOptimize(table.find(key));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(keys.size()));
  state.SetLabel(kKinds[state.range(0)]);
}
BENCHMARK(BM_LookupMisses)->DenseRange(0, 2);

// What serving the main bundle costs: lookup plus decompression into a fresh buffer.
void BM_ServeMainBundle(benchmark::State& state) {
  const auto table = bench_site();
  const std::string& key = site().main_bundle;
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = host::decompress_asset(*table->find(key));
    if (!bytes) state.SkipWithError("damaged stream");
    size = bytes ? bytes->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(size));
  const auto asset = *table->find(key);
  state.SetLabel(key + ": " + std::to_string(asset.size) + " bytes from " +
                 std::to_string(asset.brotli.size()));
}
BENCHMARK(BM_ServeMainBundle)->Unit(benchmark::kMillisecond);

// Baseline for the above: copying the same number of bytes that are already plain.
void BM_CopyMainBundleSize(benchmark::State& state) {
  const std::size_t size = table_of(0).find(site().main_bundle)->size;
  const std::string plain(size, 'x');
  for (auto _ : state) {
    std::string copy(plain);
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(size));
}
BENCHMARK(BM_CopyMainBundleSize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
