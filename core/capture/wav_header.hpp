#pragma once
// The 44-byte header of a 32-bit float PCM WAV file, interleaved by frame.
#include <array>
#include <cstdint>

namespace core {

using WavHeader = std::array<std::uint8_t, 44>;

WavHeader wav_header(std::uint32_t data_length, std::uint32_t sample_rate, std::uint16_t channels);

// The header's data length for `bytes` of sample data. The field is 32 bits wide: past 4 GiB it
// holds the most whole frames it can describe (RIFF length included), and readers stop there.
std::uint32_t wav_data_length(std::uint64_t bytes, std::uint16_t channels);

}  // namespace core
