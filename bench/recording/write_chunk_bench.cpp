// recording_write_chunk of a 60 KB chunk (5 s at 96 kbit/s) until it is on disk, against the same
// write without any flush; prints the time per chunk and the share the flushes take. The variants
// take turns within each round, so a busy disk slows them alike.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_util.hpp"
#include "core/recording/store.hpp"

int main() {
  constexpr int kRounds = 400;
  const std::vector<std::uint8_t> chunk(60'000, 0x5a);
  const auto data = bench::scratch_dir("quorix-bench-write");
  const auto plain_dir = data / "plain";
  const auto file_only_dir = data / "file-only";
  std::filesystem::create_directories(plain_dir);
  std::filesystem::create_directories(file_only_dir);

  auto fail = [](const char* what) {
    std::perror(what);
    std::exit(1);
  };
  struct Variant {
    const char* name;
    std::function<void(int)> run;
    std::vector<double> times;
  };
  std::array<Variant, 4> variants{{
      // Baseline: the whole-file write alone, as the store would do it without flushing.
      {"plain write, no flush (baseline)",
       [&](int i) {
         const auto file = plain_dir / (std::to_string(i) + ".part");
         const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
         if (fd < 0 ||
             ::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
           fail("write");
         ::close(fd);
       },
       {}},
      // The part flushed, its new name in the folder not yet.
      {"write + fsync(part)",
       [&](int i) {
         const auto file = file_only_dir / (std::to_string(i) + ".part");
         const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
         if (fd < 0 ||
             ::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()) ||
             ::fsync(fd) != 0)
           fail("write + fsync");
         ::close(fd);
       },
       {}},
      // The command's body: a temporary part flushed and renamed, then the folders flushed.
      {"write_session_chunk, new seq",
       [&](int i) {
         if (!core::write_session_chunk(data, "rec_new", static_cast<std::uint32_t>(i), chunk))
           fail("write_session_chunk");
       },
       {}},
      // The same seq sent again replaces the part the same way.
      {"write_session_chunk, same seq",
       [&](int) {
         if (!core::write_session_chunk(data, "rec_same", 0, chunk)) fail("write_session_chunk");
       },
       {}},
  }};
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t k = 0; k < variants.size(); ++k) {
      Variant& v = variants[(k + static_cast<std::size_t>(round)) % variants.size()];
      const auto start = bench::Clock::now();
      v.run(round);
      v.times.push_back(
          std::chrono::duration<double, std::micro>(bench::Clock::now() - start).count());
    }
  }
  auto median = [](std::vector<double> t) {
    std::ranges::sort(t);
    return t[t.size() / 2];
  };
  const double plain = median(variants[0].times);
  const double file_flushed = median(variants[1].times);
  const double durable = median(variants[2].times);
  std::printf("write of a 60 KB chunk (median of %d rounds, in %s)\n", kRounds, data.c_str());
  for (const auto& v : variants) {
    const double m = median(v.times);
    std::printf("  %-34s %9.1f us  (%.1fx baseline)\n", v.name, m, m / plain);
  }
  std::printf("  share of the flushes in a new chunk: %.0f%% (part %.0f%%, folder %.0f%%)\n",
              100.0 * (durable - plain) / durable, 100.0 * (file_flushed - plain) / durable,
              100.0 * (durable - file_flushed) / durable);
  std::filesystem::remove_all(data);
}
