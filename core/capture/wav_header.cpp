/*
 * Builds the 44-byte header of a 32-bit IEEE float WAV, made of a RIFF chunk, a 16-byte fmt chunk
 * and a data chunk, with every number little-endian. wav_data_length clamps the data length so
 * that the RIFF size, data length plus 36, still fits in 32 bits.
 */
#include "core/capture/wav_header.hpp"

#include <cstring>

namespace core {
namespace {

void put(WavHeader& header, std::size_t at, std::uint32_t value, int size) {
  // Lowest byte first, so the fields are little-endian.
  for (int i = 0; i < size; ++i) header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_text(WavHeader& header, std::size_t at, const char (&text)[5]) {
  // Copies the four letters without the terminating zero.
  std::memcpy(header.data() + at, text, 4);
}

}  // namespace

WavHeader wav_header(std::uint32_t data_length, std::uint32_t sample_rate, std::uint16_t channels) {
  const std::uint32_t block_align = static_cast<std::uint32_t>(channels) * 4;
  WavHeader header{};
  put_text(header, 0, "RIFF");
  // The RIFF size counts everything after its own field: 36 header bytes plus the data.
  put(header, 4, data_length + 36, 4);
  put_text(header, 8, "WAVE");
  put_text(header, 12, "fmt ");
  put(header, 16, 16, 4);
  put(header, 20, 3, 2);  // IEEE float
  put(header, 22, channels, 2);
  put(header, 24, sample_rate, 4);
  // The byte rate: 48000 Hz stereo gives 48000 × 8 = 384000.
  put(header, 28, sample_rate * block_align, 4);
  put(header, 32, block_align, 2);
  put(header, 34, 32, 2);
  put_text(header, 36, "data");
  put(header, 40, data_length, 4);
  return header;
}

std::uint32_t wav_data_length(std::uint64_t bytes, std::uint16_t channels) {
  const std::uint64_t largest = 0xFFFFFFFFull - 36;
  if (bytes <= largest) return static_cast<std::uint32_t>(bytes);
  const std::uint64_t block = channels == 0 ? 4 : static_cast<std::uint64_t>(channels) * 4;
  // Rounds down to whole frames; with 0 channels one 4-byte sample counts as a frame.
  return static_cast<std::uint32_t>(largest - largest % block);
}

}  // namespace core
