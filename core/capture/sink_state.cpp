#include "core/capture/sink_state.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/capture/wav_header.hpp"

namespace core {
namespace {

// Writes every byte at `offset`; false on an error. A failed write leaves no gap: the next write
// starts at the same offset again.
bool write_at(int fd, std::span<const std::uint8_t> data, std::uint64_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data = data.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

SinkState::~SinkState() {
  if (fd_ >= 0) ::close(fd_);
}

int SinkState::close_file() {
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

std::optional<SampleFormat> SinkState::format() const {
  std::lock_guard lock(format_mutex_);
  return format_;
}

void SinkState::handle(const AudioBuffer& buffer) {
  callbacks.fetch_add(1);
  if (!buffer.format) return;
  const SampleFormat& format = *buffer.format;
  if (!format.is_float || format.bits_per_sample != 32) {
    last_status.store(kNotFloat32Status);
    return;
  }
  {
    // The first accepted buffer fixes the format; later ones are not compared with it.
    std::lock_guard lock(format_mutex_);
    if (!format_) format_ = format;
  }
  if (buffer.length == 0) return;
  if (buffer.read_status != 0) {
    last_status.store(buffer.read_status);
    last_needed.store(buffer.length);
    return;
  }

  std::vector<std::uint8_t> interleaved;
  std::span<const std::uint8_t> samples = buffer.data;
  if (format.channels >= 2 && format.planar && samples.size() / 4 >= format.channels) {
    interleaved = interleave_planar(samples, format.channels);
    samples = interleaved;
  }
  if (samples.empty()) return;

  std::uint64_t unset = 0;
  first_sample_at_ms.compare_exchange_strong(unset, wall_clock_ms());

  std::lock_guard lock(file_mutex);
  if (fd_ < 0) return;  // the stop has finished the file
  const std::uint64_t written = bytes_.load();
  if (write_at(fd_, samples, sizeof(WavHeader) + written)) bytes_.fetch_add(samples.size());
}

std::vector<std::uint8_t> interleave_planar(std::span<const std::uint8_t> data,
                                            std::uint16_t channels) {
  const std::size_t frames = data.size() / 4 / channels;
  std::vector<std::uint8_t> out;
  out.reserve(frames * channels * 4);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < channels; ++c) {
      const std::uint8_t* sample = data.data() + (c * frames + f) * 4;
      out.insert(out.end(), sample, sample + 4);
    }
  }
  return out;
}

std::uint64_t wall_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace core
