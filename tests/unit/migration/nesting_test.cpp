// When a new data folder counts as the old one or nested with it.
#include "core/migration/nesting.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/unit/support/temp_dir.hpp"

namespace {

struct NestCase {
  const char* old_dir;
  const char* new_dir;
  bool nest;
};

TEST(PathsNest, ComparesComponentsAsSpelled) {
  const NestCase cases[] = {
      {"/home/u/data", "/home/u/data", true},   // equal
      {"/home/u/data", "/home/u/data/", true},  // trailing separator
      {"/home/u/data/", "/home/u/data", true},
      {"/home/u/data", "/home/u", true},                  // parent
      {"/home/u/data", "/", true},                        // the root holds everything
      {"/home/u/data", "/home/u/data/sub/deeper", true},  // child
      {"/home/u/data", "/home//u///data/x", true},        // repeated separators
      {"/home/u/data", "/home/./u/./data/.", true},       // "." after the first component
      {"/home/u/data", "/home/u/data2", false},           // sibling with the same beginning
      {"/home/u/data", "/home/u/dat", false},
      {"/home/u/data", "/home/U/data", false},  // letter case counts
      {"/home/u/data", "home/u/data", false},   // relative against absolute
      {"/home/u/data", "./home/u/data", false},
      {"/home/u/data", "/home/u/other/../data", false},  // ".." is not resolved
      {"data", "data/x", true},                          // two relative paths
      {"./data", "data", false},                         // a leading "." of a relative path counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::paths_nest(c.old_dir, c.new_dir), c.nest) << c.old_dir << " | " << c.new_dir;
    EXPECT_EQ(core::paths_nest(c.new_dir, c.old_dir), c.nest) << "swapped: " << c.old_dir;
  }
}

TEST(ResolvedPathsNest, SeesThroughLinksAndRelativePaths) {
  quorix_test::TempDir dir;
  std::filesystem::create_directories(dir / "data" / "inside");
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "data", dir / "alias");
  std::filesystem::create_directory_symlink(dir / "data" / "inside", dir / "elsewhere" / "in");
  const auto old_dir = dir / "data";
  EXPECT_TRUE(core::resolved_paths_nest(old_dir, dir / "alias" / "new"));
  EXPECT_TRUE(core::resolved_paths_nest(old_dir, dir / "elsewhere" / "in" / "missing" / "x"));
  EXPECT_TRUE(core::resolved_paths_nest(old_dir, dir / "data" / ".." / "data" / "y"));
  EXPECT_FALSE(core::resolved_paths_nest(old_dir, dir / "elsewhere" / "new"));
  EXPECT_FALSE(core::resolved_paths_nest(old_dir, dir / "data2"));

  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(old_dir);
  EXPECT_TRUE(core::resolved_paths_nest(old_dir, "relative/new"));
  EXPECT_FALSE(core::resolved_paths_nest(old_dir, "../sibling"));
  std::filesystem::current_path(cwd);
}

}  // namespace
