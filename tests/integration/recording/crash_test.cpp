// Writers and discards killed at random moments: every chunk a writer was told is stored reads
// back intact, a part sent again holds the old or the new bytes whole, "meta.json" is always
// whole, and a session is listed whole or not at all. A child process works through the store and
// reports each answer over a pipe; the parent kills it with SIGKILL, checks, and goes on.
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
#include <string>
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

// ---- a part sent again ---------------------------------------------------------------------

constexpr std::size_t kLargePart = 16 << 20;

// Version `v` of the rewritten part: every 8-byte word holds the version and its own index, so a
// mix of two versions or a short file shows.
std::vector<std::uint8_t> part_version(std::uint64_t v) {
  std::vector<std::uint8_t> bytes(kLargePart);
  for (std::size_t i = 0; i < kLargePart / 8; ++i) {
    const std::uint64_t word = v << 32 | i;
    std::memcpy(bytes.data() + i * 8, &word, 8);
  }
  return bytes;
}

// The version the part holds whole, or nullopt when it is torn, short or empty.
std::optional<std::uint64_t> whole_version(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != kLargePart) return std::nullopt;
  std::uint64_t first = 0;
  std::memcpy(&first, bytes.data(), 8);
  const std::uint64_t v = first >> 32;
  for (std::size_t i = 0; i < kLargePart / 8; ++i) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i * 8, 8);
    if (word != (v << 32 | i)) return std::nullopt;
  }
  return v;
}

// A child that keeps sending chunk 0 again, each time as the next version, reporting each answer.
[[noreturn]] void run_rewriter(const fs::path& data_dir, std::uint64_t first_version,
                               int report_fd) {
  for (std::uint64_t v = first_version;; ++v) {
    if (!core::write_session_chunk(data_dir, kSession, 0, part_version(v))) _exit(2);
    if (::write(report_fd, &v, sizeof v) != sizeof v) _exit(3);
  }
}

struct Child {
  pid_t pid;
  int reports;  // read end of the child's report pipe
};

template <class Body>
Child start_child(Body body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    _exit(0);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

// Kills the child and tells whether it was still running then.
bool kill_child(const Child& child) {
  ::kill(child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return WIFSIGNALED(status);
}

TEST(CrashSafety, APartSentAgainIsTheOldOrTheNewBytesWhole) {
  quorix_test::TempDir data;
  const fs::path dir = core::session_dir(data.path(), kSession);
  std::mt19937 random(std::random_device{}());
  std::uint64_t acknowledged = 0;
  int old_kept = 0, new_kept = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::uint64_t first = acknowledged + 1;
    Child child = start_child([&](int fd) { run_rewriter(data.path(), first, fd); });
    // One answer, so a part exists; then a kill somewhere in the rewrites that follow.
    std::uint64_t v = 0;
    ASSERT_EQ(::read(child.reports, &v, sizeof v), static_cast<ssize_t>(sizeof v));
    acknowledged = v;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 80000));
    ASSERT_TRUE(kill_child(child)) << "the writer stopped by itself";
    while (::read(child.reports, &v, sizeof v) == sizeof v) acknowledged = v;
    ::close(child.reports);

    auto stored = core::read_file_bytes(dir / "0.part");
    ASSERT_TRUE(stored) << stored.error();
    const auto version = whole_version(*stored);
    ASSERT_TRUE(version) << "the part is torn or short: " << stored->size() << " bytes";
    // The last answered version, or the one in flight when the kill came.
    ASSERT_TRUE(*version == acknowledged || *version == acknowledged + 1)
        << "version " << *version << " after answered " << acknowledged;
    (*version == acknowledged ? old_kept : new_kept) += 1;
    // The read-back sees the part alone, whatever temporary files the kill left; then those go.
    auto audio = core::read_session_audio(data.path(), kSession);
    ASSERT_TRUE(audio && *audio == *stored);
    acknowledged = *version;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename() != "0.part") fs::remove(entry.path());
    }
  }
  std::cout << "rounds that kept the answered bytes: " << old_kept
            << ", the bytes in flight: " << new_kept << "\n";
}

// ---- discard ---------------------------------------------------------------------------------

constexpr std::uint32_t kDiscardParts = 2000;

std::string discard_part(std::uint32_t seq) { return "<" + std::to_string(seq) + ">"; }

TEST(CrashSafety, ADiscardIsListedWholeOrNotAtAll) {
  quorix_test::TempDir data;
  const fs::path recordings = data.path() / "recordings";
  std::string whole;
  for (std::uint32_t seq = 0; seq < kDiscardParts; ++seq) whole += discard_part(seq);
  std::mt19937 random(std::random_device{}());
  int listed = 0, gone = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The session as a long recording leaves it (plain writes: only the listing is on trial).
    const fs::path dir = core::session_dir(data.path(), kSession);
    fs::create_directories(dir);
    for (std::uint32_t seq = 0; seq < kDiscardParts; ++seq) {
      ASSERT_FALSE(
          core::write_whole_file(dir / (std::to_string(seq) + ".part"), discard_part(seq)));
    }
    ASSERT_FALSE(core::write_whole_file(dir / "meta.json", core::stored_meta_text("n", 5, 1)));

    Child child = start_child([&](int) {
      if (!core::discard_session(data.path(), kSession)) _exit(2);
      ::pause();  // done: wait for the kill like the others
    });
    // Some kills come before the discard starts, most while it removes the files.
    if (random() % 5 != 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    kill_child(child);
    ::close(child.reports);

    const auto sessions = core::list_sessions(data.path());
    ASSERT_LE(sessions.size(), 1u);
    if (sessions.empty()) {
      ++gone;
      EXPECT_FALSE(core::read_session_audio(data.path(), kSession));
    } else {
      ++listed;
      EXPECT_EQ(sessions[0].note_id, "n");
      auto audio = core::read_session_audio(data.path(), kSession);
      ASSERT_TRUE(audio) << audio.error();
      ASSERT_EQ(std::string(audio->begin(), audio->end()), whole) << "a listed session has holes";
      ASSERT_TRUE(core::discard_session(data.path(), kSession));
    }
    // The listing removed whatever the killed discard left under its hidden name.
    core::list_sessions(data.path());
    ASSERT_TRUE(fs::is_empty(recordings));
  }
  std::cout << "kills that left the session listed whole: " << listed << ", discarded: " << gone
            << "\n";
}

}  // namespace
