// The database-file check: the five error texts and what passes.
#include "core/data_dir/database_check.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/unit/support/temp_dir.hpp"

namespace {

using quorix_test::TempDir;
using quorix_test::write_file;

// The explicit length of 16 keeps the trailing NUL; a plain literal would stop at it and give a
// 15-byte header.
const std::string kHeader("SQLite format 3\0", 16);

// Maps success to "ok" so that every case compares a single string, the error text otherwise.
std::string check(const std::filesystem::path& path) {
  auto result = core::verify_database_file(path);
  return result ? "ok" : result.error();
}

TEST(VerifyDatabaseFile, ChecksInOrder) {
  TempDir dir;
  write_file(dir / "exact.db", kHeader);
  write_file(dir / "real.db", kHeader + std::string(4080, 'x'));
  write_file(dir / "short.db", kHeader.substr(0, 15));
  write_file(dir / "empty.db", "");
  std::string wrong_last = kHeader;
  // Only the sixteenth byte differs, so this case passes only if the check compares all 16 header
  // bytes, NUL included.
  wrong_last[15] = ' ';
  write_file(dir / "wrong16.db", wrong_last);
  write_file(dir / "text.db", "hello, this is not a database");
  std::filesystem::create_directory(dir / "folder.db");
  std::filesystem::create_symlink(dir / "exact.db", dir / "link.db");
  // The link's target is never created, so following the link fails the same way as the missing
  // file, but the error names the link's own path.
  std::filesystem::create_symlink(dir / "missing.db", dir / "dangling.db");

  const std::string missing = (dir / "missing.db").string();
  struct Case {
    const char* file;
    std::string expected;
  } cases[] = {
      {"exact.db", "ok"},
      {"real.db", "ok"},
      {"link.db", "ok"},
      {"missing.db", "无法访问 " + missing + ": No such file or directory"},
      {"dangling.db", "无法访问 " + (dir / "dangling.db").string() + ": No such file or directory"},
      {"folder.db", "不是文件: " + (dir / "folder.db").string()},
      {"short.db", "文件过小,非 SQLite 数据库"},
      {"empty.db", "文件过小,非 SQLite 数据库"},
      {"wrong16.db", "文件头不是 SQLite 数据库"},
      {"text.db", "文件头不是 SQLite 数据库"},
  };
  // The cases show the order of the checks: access failure, then not a regular file, then fewer
  // than 16 bytes, then a wrong header. text.db is 29 bytes long, so it reaches the header check.
  for (const auto& c : cases) EXPECT_EQ(check(dir / c.file), c.expected) << c.file;
}

// Root reads any file, so the check runs in a child that has given up root.
TEST(VerifyDatabaseFile, UnreadableFileGivesOpenError) {
  TempDir dir;
  // Opens the temp directory to everyone so the child can still reach the file after it drops
  // root.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const auto path = dir / "locked.db";
  write_file(path, kHeader);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    // The group is changed before the user, while the process still has the right to change it.
    // Exit code 2 marks a failed drop, which the parent's exit-status assertion reports. The child
    // leaves with _exit, so the forked copy runs no test-framework teardown.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const std::string result = check(path);
    (void)!::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[256];
  // Reads until end of file, which arrives only once every write end is closed; the parent has
  // closed its own, so this loop ends when the child exits.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(result, "打开失败: Permission denied");
}

}  // namespace
