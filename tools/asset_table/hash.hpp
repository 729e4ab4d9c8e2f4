#pragma once
// The key hash shared by the table generator and the lookup: both must compute it bit for bit
// alike, so it lives in one place. Keys are short paths (20 to 60 bytes), so it reads 8 bytes at
// a time and ends with a full avalanche; quality only has to be good enough for displacement.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace asset_table {

// The three values of one key: g picks the bucket, f1 and f2 feed the displacement.
struct KeyHash {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

namespace detail {

constexpr std::uint64_t avalanche(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

inline std::uint64_t mix_word(std::uint64_t h, std::uint64_t word) {
  word *= 0x87c37b91114253d5ULL;
  word = (word << 31) | (word >> 33);
  word *= 0x4cf5ad432745937fULL;
  h ^= word;
  h = (h << 27) | (h >> 37);
  return h * 5 + 0x52dce729;
}

}  // namespace detail

inline KeyHash hash_key(std::uint64_t hash_key, std::string_view key) {
  std::uint64_t h = hash_key ^ (key.size() * 0x9e3779b97f4a7c15ULL);
  const char* p = key.data();
  std::size_t left = key.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = detail::mix_word(h, word);
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, left);
    h = detail::mix_word(h, word);
  }
  const std::uint64_t a = detail::avalanche(h);
  const std::uint64_t b = detail::avalanche(a + 0x9e3779b97f4a7c15ULL);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
          static_cast<std::uint32_t>(b)};
}

// a % d for 32-bit values with two multiplications instead of a division (Lemire, Kaser and
// Kurz, "Faster remainder by direct computation"): the two remainders by run-time divisors were
// most of a lookup's cost. Exact for every a and every d > 0.
class FastMod {
 public:
  explicit FastMod(std::uint32_t d) : m_(~std::uint64_t{0} / d + 1), d_(d) {}
  std::uint32_t operator()(std::uint32_t a) const {
    __extension__ using u128 = unsigned __int128;
    return static_cast<std::uint32_t>((static_cast<u128>(m_ * a) * d_) >> 64);
  }

 private:
  std::uint64_t m_;
  std::uint32_t d_;
};

// The slot of a key in a table of n entries (mod_n), given its bucket's displacement pair.
inline std::uint32_t displaced_slot(const KeyHash& h, std::uint32_t d1, std::uint32_t d2,
                                    const FastMod& mod_n) {
  return mod_n(d2 + h.f1 * d1 + h.f2);  // unsigned wrap-around is part of the function
}

}  // namespace asset_table
