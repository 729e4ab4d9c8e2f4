#pragma once
// The layout of a generated asset table and the lookup over it. The generator (main.cpp) writes
// these arrays as constant data; make_table wraps them behind host::AssetTable.
//
// Lookup is a hash-and-displace perfect hash: one 64-bit hash key, one displacement pair per
// bucket of about five keys, and the entries stored in slot order, so a lookup is one hash, one
// modulo and one key comparison (the comparison rejects keys that are not in the table).
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "host/assets.hpp"

namespace asset_table {

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

struct Entry {
  std::string_view key;      // "/index.html"
  std::uint64_t offset = 0;  // of the brotli stream within the blob
  std::uint64_t length = 0;  // of the brotli stream
  std::uint64_t size = 0;    // of the decompressed file
};

struct TableData {
  std::uint64_t hash_key = 0;
  std::span<const Displacement> displacements;  // one per bucket
  std::span<const Entry> entries;               // entry i sits in slot i
  std::span<const std::uint8_t> blob;           // every brotli stream, back to back
};

// The data must outlive the table; generated tables pass static arrays.
std::shared_ptr<const host::AssetTable> make_table(const TableData& data);

}  // namespace asset_table
