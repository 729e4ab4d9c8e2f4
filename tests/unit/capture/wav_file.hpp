/*
 * Wraps the raw bytes of a WAV file and reads its header fields at the fixed offsets of the
 * canonical 44-byte header, with the samples starting at byte 44.
 */
#pragma once
// Reads back what a capture wrote to "system.wav".
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/unit/support/temp_dir.hpp"

namespace quorix_test {

struct WavFile {
  std::string bytes;
  std::uint32_t u32(std::size_t at) const {
    std::uint32_t v = 0;
    // Builds the value little-endian by taking the highest of the four bytes first; bytes.at
    // throws past the end rather than reading out of range.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return v;
  }
  std::uint16_t u16(std::size_t at) const {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(at)) |
                                      static_cast<std::uint8_t>(bytes.at(at + 1)) << 8);
  }
  std::uint16_t channels() const { return u16(22); }
  std::uint32_t rate() const { return u32(24); }
  std::uint32_t data_length() const { return u32(40); }
  std::uint32_t riff_length() const { return u32(4); }
  std::string samples() const { return bytes.substr(44); }
  float sample(std::size_t index) const {
    float v = 0;
    // Sample n occupies bytes 44 + 4n to 47 + 4n, so index 2 is bytes 52 to 55, copied into a
    // float in host byte order.
    std::memcpy(&v, bytes.data() + 44 + index * 4, 4);
    return v;
  }
};

inline WavFile read_wav(const std::filesystem::path& path) { return WavFile{read_file(path)}; }

}  // namespace quorix_test
