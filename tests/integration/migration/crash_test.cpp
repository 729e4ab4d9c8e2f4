// A migration killed with SIGKILL at random moments: the next start uses the old folder or a
// whole copy, never a partial one, and the old folder never changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <thread>

#include "core/setup/setup.hpp"
#include "tests/integration/migration/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using quorix_test::TempDir;
using quorix_test::write_file;

// The helper's run, killed `delay` after its n-th progress line when a kill is asked for.
struct Kill {
  std::size_t after_lines;
  std::chrono::microseconds delay;
};
struct HelperRun {
  std::string output;
  std::size_t progress_lines = 0;
  std::chrono::steady_clock::duration after_last_line{};  // from the last progress to the end
};

HelperRun run_helper(const fs::path& app_dir, const fs::path& old_dir, const fs::path& new_dir,
                     std::optional<Kill> kill) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(CRASH_HELPER, CRASH_HELPER, app_dir.c_str(), old_dir.c_str(), new_dir.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  HelperRun run;
  std::thread killer;
  char buffer[4096];
  std::chrono::steady_clock::time_point last_line;
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    const std::string chunk(buffer, static_cast<std::size_t>(n));
    run.output += chunk;
    for (std::size_t at = 0; (at = chunk.find("progress", at)) != std::string::npos; ++at) {
      ++run.progress_lines;
      last_line = std::chrono::steady_clock::now();
    }
    if (kill && !killer.joinable() && run.progress_lines >= kill->after_lines) {
      killer = std::thread([pid, delay = kill->delay] {
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
      });
    }
  }
  run.after_last_line = std::chrono::steady_clock::now() - last_line;
  if (killer.joinable()) killer.join();
  ::waitpid(pid, nullptr, 0);
  ::close(out[0]);
  return run;
}

TEST(MigrationCrash, EveryStartAfterAKillFindsTheOldFolderOrAWholeCopy) {
  TempDir dir;
  const fs::path app_dir = dir / "appdata";
  const fs::path old_dir = dir / "data";
  write_file(old_dir / "quorix.db",
             std::string("SQLite format 3\0", 16) + std::string(1 << 20, 'd'));
  for (int i = 0; i < 300; ++i) {
    write_file(old_dir / "recordings" / ("s" + std::to_string(i % 10)) /
                   ("part-" + std::to_string(i) + ".webm"),
               std::string(16 * 1024 + i, static_cast<char>('a' + i % 26)));
  }
  write_file(old_dir / "attachments" / "big.bin", std::string(4 << 20, 'b'));
  write_file(app_dir / "secrets.json", R"({"encryption_key":"k"})");
  // An earlier migration brought the data to the old folder.
  const std::string prefs =
      R"({"data_dir_override":")" + old_dir.string() + R"(","storage_mode":"local"})";
  const auto original = quorix_test::folder_picture(old_dir);

  // One undisturbed run counts the files and measures the flush and switch after the last one.
  write_file(app_dir / "prefs.json", prefs);
  const auto measured = run_helper(app_dir, old_dir, dir / "measure", std::nullopt);
  ASSERT_NE(measured.output.find("restarted"), std::string::npos) << measured.output;
  const auto finish =
      std::chrono::duration_cast<std::chrono::microseconds>(measured.after_last_line);
  fs::remove_all(dir / "measure");

  // Most kills land while files are copied; the rest while the copy is flushed and the prefs
  // are switched, some after the end.
  std::mt19937 random(20261212);
  std::uniform_int_distribution<std::size_t> line(1, measured.progress_lines);
  std::uniform_int_distribution<std::int64_t> late(0, finish.count() * 2);
  int on_old = 0, on_new = 0;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    write_file(app_dir / "prefs.json", prefs);
    const fs::path new_dir = dir / ("new-" + std::to_string(round));
    const Kill kill = round % 5 == 4
                          ? Kill{measured.progress_lines, std::chrono::microseconds(late(random))}
                          : Kill{line(random), std::chrono::microseconds(0)};
    const auto run = run_helper(app_dir, old_dir, new_dir, kill);
    ASSERT_EQ(run.output.find("error"), std::string::npos) << run.output;

    auto& next = quorix_test::lasting_fake_app(app_dir, "", false);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    core::setup_app(next);  // its server cannot start here, which this test does not need
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    const fs::path used = next.state<core::EffectiveDataDir>().path();

    EXPECT_EQ(quorix_test::folder_picture(old_dir), original);
    if (used == old_dir) {
      ++on_old;
      EXPECT_EQ(quorix_test::read_file(app_dir / "prefs.json"), prefs);
    } else {
      ++on_new;
      EXPECT_EQ(used, new_dir);
      auto copy = quorix_test::folder_picture(new_dir);
      copy.erase("secrets.json");
      EXPECT_EQ(copy, original) << "a partial copy is in use";
      EXPECT_EQ(next.state<core::MigrateResult>().take(), "success");
    }
    fs::remove_all(new_dir);
  }
  std::printf(
      "[ crash ] %zu files, %lld us from the last to the switch; next start on the old "
      "folder %d times, on the copy %d\n",
      measured.progress_lines, static_cast<long long>(finish.count()), on_old, on_new);
  EXPECT_GT(on_old, 0);
  EXPECT_GT(on_new, 0);
}

}  // namespace
