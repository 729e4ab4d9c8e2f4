// The walks of a data folder: emptiness, size and copy, with links and special files left out.
#include "core/migration/tree.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "tests/unit/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using quorix_test::TempDir;
using quorix_test::write_file;

// The rows show that a path that does not exist counts as empty, while a regular file does not.
TEST(IsEmptyDir, ListsEntriesOrLooksAtThePath) {
  TempDir dir;
  fs::create_directories(dir / "empty");
  write_file(dir / "hidden" / ".keep", "");
  write_file(dir / "file", "x");
  fs::create_directory_symlink(dir / "empty", dir / "link-to-empty");
  struct Case {
    fs::path path;
    bool empty;
  } const cases[] = {
      {dir / "empty", true},
      {dir / "hidden", false},             // a hidden file is an entry
      {dir / "file", false},               // a regular file is no empty folder
      {dir / "missing", true},             // nothing there
      {dir / "missing" / "deeper", true},  // nor its parents
      {dir / "link-to-empty", true},       // links are followed here
  };
  // The path is printed with a failure so the row can be identified.
  for (const auto& c : cases) EXPECT_EQ(core::is_empty_dir(c.path), c.empty) << c.path;
}

// The fixture builds a source tree with four regular files of 10, 20, 30 and 1 bytes, an empty
// folder, a file link, a folder link and a named pipe. The destination lies three levels below
// `dir`, and none of those levels exist, so a copy must create the missing parents.
class Tree : public testing::Test {
 protected:
  TempDir dir;
  fs::path from = dir / "from";
  fs::path to = dir / "to" / "missing" / "parents";

  void SetUp() override {
    write_file(from / "a.bin", std::string(10, 'a'));
    write_file(from / "sub" / "b.bin", std::string(20, 'b'));
    write_file(from / "sub" / "deeper" / "c.bin", std::string(30, 'c'));
    write_file(from / ".hidden", "h");
    fs::create_directories(from / "empty-folder");
    write_file(dir / "outside.bin", std::string(1000, 'o'));
    // The linked file is 1000 bytes, so following this link would show up clearly in the size and
    // in the copy.
    fs::create_symlink(dir / "outside.bin", from / "link.bin");
    // This link points at the temp folder that contains `from`, so a walk that followed it would
    // enter the tree again and again.
    fs::create_directory_symlink(dir.path(), from / "link-dir");
    // A FIFO is a special file; opening it for reading would block until a writer appears, so the
    // walks must pass it by.
    ASSERT_EQ(::mkfifo((from / "pipe").c_str(), 0600), 0);
    ::chmod((from / "a.bin").c_str(), 0640);
  }
};

// 61 = 10 + 20 + 30 + 1; the 1000-byte linked file and the pipe are not counted.
TEST_F(Tree, SizeCountsRegularFilesOnly) { EXPECT_EQ(core::tree_size_bytes(from), 61u); }

TEST_F(Tree, SizeOfWhatCannotBeListedIsZero) {
  EXPECT_EQ(core::tree_size_bytes(dir / "missing"), 0u);
  // A regular file cannot be listed as a folder, so it yields 0 and not its own 10 bytes.
  EXPECT_EQ(core::tree_size_bytes(from / "a.bin"), 0u);
}

TEST_F(Tree, CopyTakesFoldersAndRegularFilesWithTheirBits) {
  std::uint64_t copied = 0;
  std::vector<std::uint64_t> progress;
  // The callback receives the running total of copied bytes after each file.
  auto done = core::copy_tree(from, to, copied, [&](std::uint64_t c) { progress.push_back(c); });
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(copied, 61u);
  ASSERT_EQ(progress.size(), 4u);  // one per regular file, the running sum, last the total
  // The values rise strictly because every copied file has at least one byte.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LT(progress[i - 1], progress[i]);
  EXPECT_EQ(progress.back(), 61u);

  EXPECT_EQ(quorix_test::read_file(to / "sub" / "deeper" / "c.bin"), std::string(30, 'c'));
  EXPECT_EQ(quorix_test::read_file(to / ".hidden"), "h");
  EXPECT_TRUE(fs::is_directory(to / "empty-folder"));
  // The 0640 mode set in SetUp must carry over to the copy.
  EXPECT_EQ(fs::status(to / "a.bin").permissions(), fs::perms(0640));
  for (const char* skipped : {"link.bin", "link-dir", "pipe"}) {
    // symlink_status is used so that a dangling link left in the copy would still count as
    // present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(to / skipped))) << skipped;
  }
}

TEST_F(Tree, CopyErrorNamesThePathAndTheReason) {
  std::uint64_t copied = 0;
  // A null progress callback is accepted.
  auto missing = core::copy_tree(dir / "nowhere", to, copied, nullptr);
  ASSERT_FALSE(missing);
  // The error has the form "<path>: <system error text>".
  EXPECT_EQ(missing.error(), (dir / "nowhere").string() + ": No such file or directory");

  write_file(dir / "blocker", "");  // a file where the copy must make a folder
  // A regular file stands where a parent folder is needed, so creating the destination fails. Only
  // the reason is checked, not the path.
  auto blocked = core::copy_tree(from, dir / "blocker" / "x", copied, nullptr);
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find("Not a directory"), std::string::npos) << blocked.error();
}

TEST_F(Tree, FileCopyReplacesButNeverWritesThroughALink) {
  write_file(dir / "target.bin", "old contents that are longer");
  // On success the result is the number of bytes copied. The target's old contents are longer than
  // the source, so the contents check also shows that the file was truncated.
  auto replaced = core::copy_regular_file(from / "a.bin", dir / "target.bin");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, 10u);
  EXPECT_EQ(quorix_test::read_file(dir / "target.bin"), std::string(10, 'a'));

  fs::create_symlink(dir / "outside.bin", dir / "trap");
  // A destination that is a symlink is refused, even though the file it points to could be
  // written.
  EXPECT_FALSE(core::copy_regular_file(from / "a.bin", dir / "trap"));
  // A source that is a symlink is refused as well.
  EXPECT_FALSE(core::copy_regular_file(from / "link.bin", dir / "fresh"));
  // The file behind both links keeps its 1000 bytes, so nothing was written through either link.
  EXPECT_EQ(quorix_test::read_file(dir / "outside.bin"), std::string(1000, 'o'));
}

}  // namespace
