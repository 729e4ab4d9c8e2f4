/*
 * bytes_ counts every byte appended, sound and silence alike, so header size plus bytes_ is both
 * the next write offset and the length of the track. handle writes samples with pwrite at that
 * offset. Holes and gaps become zero bytes by extending the file with ftruncate. file_mutex guards
 * the descriptor against the close done at stop.
 */
#include "core/capture/sink_state.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/capture/wav_header.hpp"

namespace core {
namespace {

// Writes every byte at `offset`; false on an error. A failed write leaves no gap: the next write
// starts at the same offset again.
bool write_at(int fd, std::span<const std::uint8_t> data, std::uint64_t offset) {
  // pwrite may write less than asked, so the loop continues from where the last write ended.
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as a failure, so the loop cannot spin without making progress.
    if (n <= 0) return false;
    data = data.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::uint64_t frame_bytes(const SampleFormat& format) {
  // Four bytes per float sample; the channel count is clamped to 1, so callers never divide by
  // zero. Stereo gives 8.
  return std::uint64_t{std::max<std::uint16_t>(format.channels, 1)} * 4;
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
  // Incremented before any check, so rejected buffers are counted too.
  callbacks.fetch_add(1);
  // A buffer without a format changes nothing but the callback count.
  if (!buffer.format) return;
  const SampleFormat& format = *buffer.format;
  if (!format.is_float || format.bits_per_sample != 32) {
    last_status.store(kNotFloat32Status);
    return;
  }
  SampleFormat fixed = format;
  {
    // The first accepted buffer fixes the format; later ones are not compared with it.
    std::lock_guard lock(format_mutex_);
    // Later buffers at another rate are still written as they come.
    if (!format_) format_ = format;
    fixed = *format_;
  }
  if (buffer.length == 0) return;
  if (buffer.hole) {
    // As long in the file's format as the stretch lasted in the buffer's.
    const std::uint64_t frames = buffer.length / frame_bytes(format);
    const std::uint64_t length =
        format.sample_rate == 0 ? 0 : frames * fixed.sample_rate / format.sample_rate;
    // A hole shorter than one frame after conversion neither writes anything nor changes in_hole_.
    if (length == 0) return;
    // A hole also starts the track, so fill_gap can place later sound against it.
    mark_first_sample();
    // Only the first buffer of a run of holes counts as a new gap.
    const bool new_gap = !in_hole_;
    in_hole_ = true;
    count_silence(append_silence(length * frame_bytes(fixed)), new_gap);
    return;
  }
  // A failed read writes nothing and leaves in_hole_ as it was.
  if (buffer.read_status != 0) {
    last_status.store(buffer.read_status);
    last_needed.store(buffer.length);
    return;
  }

  std::vector<std::uint8_t> interleaved;
  std::span<const std::uint8_t> samples = buffer.data;
  // The size test requires at least one whole frame; mono data, and data shorter than one frame,
  // are written as they came.
  if (format.channels >= 2 && format.planar && samples.size() / 4 >= format.channels) {
    interleaved = interleave_planar(samples, format.channels);
    samples = interleaved;
  }
  if (samples.empty()) return;

  // Real sound ends a run of holes, so a later hole counts as a new gap.
  in_hole_ = false;
  mark_first_sample();
  std::lock_guard lock(file_mutex);
  if (fd_ < 0) return;  // the stop has finished the file
  const std::uint64_t written = bytes_.load();
  // On failure bytes_ stays the same, so the next write starts at the same offset.
  if (write_at(fd_, samples, sizeof(WavHeader) + written)) bytes_.fetch_add(samples.size());
}

void SinkState::fill_gap(std::chrono::steady_clock::time_point resumed) {
  // Each gap counts as a new stretch, even right after a hole.
  in_hole_ = false;
  if (!origin_ || resumed <= *origin_) return;
  const std::optional<SampleFormat> fixed = format();
  if (!fixed) return;
  const auto elapsed_us =
      std::chrono::duration_cast<std::chrono::microseconds>(resumed - *origin_).count();
  // Example: 1.5 s at 48 kHz stereo is 72000 frames, 576000 bytes; with 400000 written, 176000
  // bytes of silence are appended.
  const std::uint64_t place =
      static_cast<std::uint64_t>(elapsed_us) * fixed->sample_rate / 1'000'000 * frame_bytes(*fixed);
  const std::uint64_t written = bytes_.load();
  if (place <= written) return;
  count_silence(append_silence(place - written), true);
}

void SinkState::mark_first_sample() {
  if (origin_) return;
  origin_ = std::chrono::steady_clock::now();
  std::uint64_t unset = 0;
  // The exchange stores the time only while the value is still 0.
  first_sample_at_ms.compare_exchange_strong(unset, wall_clock_ms());
}

std::uint64_t SinkState::append_silence(std::uint64_t length) {
  std::lock_guard lock(file_mutex);
  if (fd_ < 0) return 0;
  // Extending the file writes the zeros (0.0 in float) without holding a buffer of them; the
  // first call cuts whatever a failed write may have left past the end.
  const std::uint64_t end = sizeof(WavHeader) + bytes_.load();
  if (::ftruncate(fd_, static_cast<off_t>(end)) != 0 ||
      ::ftruncate(fd_, static_cast<off_t>(end + length)) != 0) {
    // On failure bytes_ stays the same, and the caller counts nothing.
    return 0;
  }
  bytes_.fetch_add(length);
  return length;
}

void SinkState::count_silence(std::uint64_t written, bool new_gap) {
  // A failed append counts no gap either.
  if (written == 0) return;
  silence_bytes.fetch_add(written);
  if (new_gap) gaps.fetch_add(1);
}

std::vector<std::uint8_t> interleave_planar(std::span<const std::uint8_t> data,
                                            std::uint16_t channels) {
  // Each channel block is taken as `frames` samples long; with 20 bytes in stereo, 2 frames are
  // kept and 4 bytes dropped.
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
  // A clock before the epoch gives 0 rather than a wrapped value.
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace core
