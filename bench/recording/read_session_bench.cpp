// recording_read_session of a one-hour session (720 parts of 60 KB, about 43 MB) against one
// read of a single file of the same size: the cost of joining many parts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "bench_util.hpp"
#include "core/recording/store.hpp"

int main() {
  constexpr int kRuns = 15;
  constexpr int kParts = 720;
  constexpr std::size_t kChunk = 60'000;
  const auto data = bench::scratch_dir("quorix-bench-read");
  std::vector<std::uint8_t> chunk(kChunk);
  for (int seq = 0; seq < kParts; ++seq) {
    // Byte i of part seq is (seq + i) mod 256, so the parts differ and the joined content is
    // predictable.
    for (std::size_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<std::uint8_t>(seq + i);
    if (!core::write_session_chunk(data, "rec_hour", static_cast<std::uint32_t>(seq), chunk)) {
      return 1;
    }
  }
  const auto whole = data / "whole.bin";
  {
    // whole.bin is written from read_session_audio's own result, so the baseline reads exactly the
    // bytes the session joins.
    auto audio = core::read_session_audio(data, "rec_hour");
    std::ofstream(whole, std::ios::binary)
        .write(reinterpret_cast<const char*>(audio->data()),
               static_cast<std::streamsize>(audio->size()));
  }
  const std::size_t total = kParts * kChunk;

  // The buffer is allocated inside the timed call, so allocation counts on both sides. read is
  // looped because a single call may return fewer bytes than asked.
  const double one_file = bench::median_us(kRuns, [&](int) {
    std::vector<std::uint8_t> buffer(total);
    const int fd = ::open(whole.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (done < total) {
      const ssize_t n = ::read(fd, buffer.data() + done, total - done);
      // An error or an early end of file aborts the whole benchmark.
      if (n <= 0) std::exit(1);
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  const double session = bench::median_us(kRuns, [&](int) {
    auto audio = core::read_session_audio(data, "rec_hour");
    // A missing result or a wrong size aborts the benchmark rather than timing a partial read.
    if (!audio || audio->size() != total) std::exit(1);
  });

  std::printf("read back of a one-hour session, %zu bytes in %d parts (median of %d, warm cache)\n",
              total, kParts, kRuns);
  std::printf("  one file of the same size (baseline) %9.2f ms\n", one_file / 1000);
  std::printf("  read_session_audio                    %9.2f ms  (%.2fx baseline)\n",
              session / 1000, session / one_file);
  std::filesystem::remove_all(data);
}
