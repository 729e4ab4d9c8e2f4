// A writer killed at random moments: every chunk it was told is stored reads back intact, and
// "meta.json" is always whole. A child process writes through the store and reports each answer
// over a pipe; the parent kills it with SIGKILL, checks, and lets a new child continue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "core/recording/meta.hpp"
#include "core/recording/parts.hpp"
#include "core/recording/session_id.hpp"
#include "core/recording/store.hpp"
#include "core/support/files.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
constexpr const char* kSession = "rec_crash";

// Chunk content depends only on its number, so the parent knows what each part must hold.
std::vector<std::uint8_t> chunk_content(std::uint32_t seq) {
  std::mt19937 gen(seq);
  std::vector<std::uint8_t> bytes(1 + gen() % 60000);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
  return bytes;
}

struct Report {
  std::uint32_t kind;  // 1: chunk answered, 2: metadata answered
  std::uint32_t seq;
};

[[noreturn]] void run_writer(const fs::path& data_dir, std::uint32_t first_seq, int report_fd) {
  for (std::uint32_t seq = first_seq;; ++seq) {
    if (!core::write_session_chunk(data_dir, kSession, seq, chunk_content(seq))) _exit(2);
    Report chunk{1, seq};
    if (::write(report_fd, &chunk, sizeof chunk) != sizeof chunk) _exit(3);
    if (!core::write_session_meta(data_dir, kSession, "note", std::uint64_t{seq} * 5000, 1000)) {
      _exit(4);
    }
    Report meta{2, seq};
    if (::write(report_fd, &meta, sizeof meta) != sizeof meta) _exit(3);
  }
}

TEST(CrashSafety, AnsweredChunksSurviveSigkill) {
  quorix_test::TempDir data;
  const fs::path dir = core::session_dir(data.path(), kSession);
  std::mt19937 random(std::random_device{}());
  std::set<std::uint32_t> answered;
  bool meta_answered = false;
  std::uint32_t next_seq = 0;
  int kills_mid_write = 0;

  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      run_writer(data.path(), next_seq, fds[1]);
    }
    ::close(fds[1]);
    // Let the writer get going (one answered chunk), then kill it at a random moment.
    Report report{};
    std::vector<Report> reports;
    if (::read(fds[0], &report, sizeof report) == sizeof report) reports.push_back(report);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

    std::uint32_t last_chunk = next_seq;
    bool any = false;
    while (::read(fds[0], &report, sizeof report) == sizeof report) reports.push_back(report);
    for (const Report& r : reports) {
      if (r.kind == 1) {
        answered.insert(r.seq);
        last_chunk = r.seq;
        any = true;
      } else {
        meta_answered = true;
      }
    }
    ::close(fds[0]);

    for (std::uint32_t seq : answered) {
      const auto expected = chunk_content(seq);
      std::ifstream in(dir / (std::to_string(seq) + ".part"), std::ios::binary);
      std::vector<std::uint8_t> stored{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
      ASSERT_EQ(stored, expected) << "part " << seq << " lost or damaged";
    }
    if (meta_answered) {
      const auto meta =
          core::read_stored_meta(core::read_utf8_file(dir / "meta.json").value_or(""));
      ASSERT_TRUE(meta.note_id && meta.duration_ms && meta.started_at) << "meta.json torn";
    }
    // The chunk in flight may be short; the next writer sends it again.
    const std::uint32_t resume = any ? last_chunk + 1 : next_seq;
    if (fs::exists(dir / (std::to_string(resume) + ".part"))) ++kills_mid_write;
    next_seq = resume;
  }

  // The whole session reads back as the answered chunks in order (plus at most the last,
  // possibly short, chunk in flight).
  auto audio = core::read_session_audio(data.path(), kSession);
  ASSERT_TRUE(audio) << audio.error();
  std::vector<std::uint8_t> expected;
  for (std::uint32_t seq = 0; seq < next_seq; ++seq) {
    ASSERT_TRUE(answered.contains(seq)) << "chunk " << seq << " was never answered";
    const auto chunk = chunk_content(seq);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
  }
  ASSERT_GE(audio->size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), audio->begin()));
  std::cout << "chunks answered: " << answered.size()
            << ", kills with a chunk in flight: " << kills_mid_write << "\n";
}

}  // namespace
