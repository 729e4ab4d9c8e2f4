#pragma once
// Timing helpers for the recording benchmarks: medians of repeated runs in one process.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Median wall time of `runs` calls, in microseconds.
template <class F>
double median_us(int runs, F&& f) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f(i);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

// A scratch data directory on the same file system the product uses by default (the home's
// data folder lives on it here); QUORIX_BENCH_DIR picks another.
inline std::filesystem::path scratch_dir(const std::string& name) {
  const char* base = std::getenv("QUORIX_BENCH_DIR");
  auto dir = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
             (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace bench
