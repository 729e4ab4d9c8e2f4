// The download folder from the XDG user-dirs file.
#include "host/src/common/known_dirs.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tests/unit/support/temp_dir.hpp"

namespace {

TEST(KnownDirs, DownloadFolderFromTheUserDirsFile) {
  quorix_test::TempDir root;
  const std::string config = (root / "config").string();
  struct Case {
    const char* what;
    const char* file;      // nullptr: no user-dirs file
    std::string expected;  // "" when the folder is turned off
  };
  // A value that resolves to home itself, to the root, or back to home through "x/.." turns the
  // folder off, which gives an error. An unquoted value, or a variable that only looks like $HOME,
  // falls back to $HOME/Downloads. A trailing slash is dropped, so "/data/dl/" gives "/data/dl".
  const Case cases[] = {
      {"no file", nullptr, "/home/u/Downloads"},
      {"relative to HOME", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
       "/home/u/Téléchargements"},
      {"absolute", "# c\nXDG_DOWNLOAD_DIR=\"/data/dl/\"\n", "/data/dl"},
      {"other keys only", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Downloads"},
      {"turned off", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", ""},
      {"turned off without slash", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", ""},
      {"the root", "XDG_DOWNLOAD_DIR=\"/\"\n", ""},
      {"dots back to home", "XDG_DOWNLOAD_DIR=\"$HOME/x/..\"\n", ""},
      {"unquoted is ignored", "XDG_DOWNLOAD_DIR=$HOME/dl\n", "/home/u/Downloads"},
      {"a lookalike variable", "XDG_DOWNLOAD_DIR=\"$HOMEx/dl\"\n", "/home/u/Downloads"},
  };
  for (const Case& c : cases) {
    // The config folder is cleared for each case, so that a previous case's file cannot leak into
    // one that has none.
    std::filesystem::remove_all(root / "config");
    if (c.file) quorix_test::write_file(root / "config/user-dirs.dirs", c.file);
    // HOME is fixed at /home/u so the expected paths are known, and XDG_CONFIG_HOME points the
    // lookup at the temporary folder.
    std::map<std::string, std::string> env{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", config}};
    // download_dir reads the environment only through this lambda, which answers nullopt for any
    // name not in the map.
    auto dir = host::download_dir([&](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(std::string(name));
      return it == env.end() ? std::nullopt : std::optional(it->second);
    });
    // An empty expected value means download_dir must fail.
    if (c.expected.empty()) {
      EXPECT_FALSE(dir) << c.what;
    } else {
      ASSERT_TRUE(dir) << c.what << ": " << dir.error();
      EXPECT_EQ(dir->string(), c.expected) << c.what;
    }
  }
}

}  // namespace
