// Copy throughput of a migration's folder copy against `cp -a` of the same tree: about 1 GB in
// many small files (recordings' parts, attachments) and a few large ones (databases, mixes),
// made in /tmp and removed at the end. Runs alternate and each copy starts from a warm cache;
// the medians and their ratio are printed, with and without the flush that makes the copy
// durable (against `cp -a` followed by `sync -f`).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/migration/tree.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::uint64_t make_tree(const fs::path& root) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> small_size(4 * 1024, 32 * 1024);
  std::string bytes(1 << 20, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  std::uint64_t total = 0;
  auto write = [&](const fs::path& path, std::uint64_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t left = size; left > 0;) {
      const std::uint64_t n = std::min<std::uint64_t>(left, bytes.size());
      out.write(bytes.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
    total += size;
  };
  for (int i = 0; i < 30000; ++i) {
    write(root / "recordings" / ("session-" + std::to_string(i / 100)) /
              ("part-" + std::to_string(i % 100) + ".webm"),
          static_cast<std::uint64_t>(small_size(random)));
  }
  for (int i = 0; i < 4; ++i) write(root / "large" / ("big-" + std::to_string(i)), 128ull << 20);
  return total;
}

double seconds_of(const std::function<bool()>& run) {
  const auto start = Clock::now();
  if (!run()) {
    std::fprintf(stderr, "copy failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

int main() {
  char pattern[] = "/tmp/quorix-copy-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  const fs::path from = root / "from", to = root / "to";
  const std::uint64_t total = make_tree(from);
  shell("sync -f " + from.string());
  const std::string quoted_from = "'" + from.string() + "'", quoted_to = "'" + to.string() + "'";

  auto ours = [&](bool flush) {
    return [&, flush] {
      std::uint64_t copied = 0;
      if (!core::copy_tree(from, to, copied, [](std::uint64_t) {})) return false;
      return copied == total && (!flush || core::flush_file_system(to).has_value());
    };
  };
  auto cp = [&](bool flush) {
    return [&, flush] {
      return shell("cp -a " + quoted_from + " " + quoted_to) &&
             (!flush || shell("sync -f " + quoted_to));
    };
  };

  constexpr int kRounds = 3;
  for (bool flush : {false, true}) {
    std::vector<double> ours_s, cp_s;
    for (int round = 0; round < kRounds; ++round) {
      ours_s.push_back(seconds_of(ours(flush)));
      fs::remove_all(to);
      shell("sync -f " + root.string());
      cp_s.push_back(seconds_of(cp(flush)));
      fs::remove_all(to);
      shell("sync -f " + root.string());
    }
    const double mine = median(ours_s), theirs = median(cp_s);
    const double gb = static_cast<double>(total) / 1e9;
    std::printf("%-18s copy_tree %.2f s (%.0f MB/s), cp -a%s %.2f s (%.0f MB/s), ratio %.2f\n",
                flush ? "with flush:" : "page cache only:", mine, gb * 1000 / mine,
                flush ? " + sync -f" : "", theirs, gb * 1000 / theirs, mine / theirs);
  }
  std::printf("tree: %.2f GB in 30004 files\n", static_cast<double>(total) / 1e9);
  fs::remove_all(root);
  return 0;
}
