// The fs commands inside the global fs scope: Downloads (itself and below) and whatever lies
// below the recordings folder of the application data directory.
#include <gtest/gtest.h>

#include "plugin_call.hpp"

namespace {

namespace fs = std::filesystem;
using quorix_test::error_of;
using quorix_test::passed;
using quorix_test::Plugins;
using quorix_test::TempDirForPlugins;
using quorix_test::write_body;

class FsScope : public ::testing::Test {
 protected:
  // Declared before plugins so that dirs is built first, as members are initialised in declaration
  // order and plugins is constructed from dirs.data.
  TempDirForPlugins dirs;
  Plugins plugins{dirs.data};

  // Prefixes "plugin:fs|" so that tests name only the command, and sends args as the JSON payload.
  host::Answer call(const std::string& command, host::Json args) {
    return plugins.call("plugin:fs|" + command, std::move(args));
  }
};

// Each target is written twice, once as text through JSON args and once as raw bytes through a
// write_body payload, and both must agree with the expected verdict. The lookalike names
// Downloads2 and recordings2 show that the scope matches whole path segments, not string prefixes.
// The data folder itself and prefs.json in it are refused because only what lies below recordings
// is covered.
TEST_F(FsScope, WritesReachDownloadsAndBelowRecordingsOnly) {
  // The parent folders exist beforehand, so an allowed write can only fail on scope, not on a
  // missing parent.
  for (const auto& dir : {dirs.downloads / "sub/deep", dirs.recordings / "s1/s2/s3"})
    fs::create_directories(dir);
  const std::pair<fs::path, bool> targets[] = {
      {dirs.downloads / "a.txt", true},
      {dirs.downloads / "sub/deep/a.txt", true},
      {dirs.recordings / "a.txt", true},
      {dirs.recordings / "s1/a.txt", true},
      {dirs.recordings / "s1/s2/s3/a.txt", true},
      {dirs.home / "a.txt", false},
      {dirs.data / "a.txt", false},
      {dirs.data / "prefs.json", false},
      {dirs.outside / "a.txt", false},
      {dirs.home / "Downloads2/a.txt", false},
      {dirs.data / "recordings2/a.txt", false},
  };
  for (const auto& [target, allowed] : targets) {
    std::string path = target.string();
    auto text = call("write_text_file", {{"path", path}, {"contents", "text"}});
    EXPECT_EQ(passed(text), allowed) << path << ": " << error_of(text);
    // The refusal text quotes the path exactly as it was sent.
    if (!allowed) {
      EXPECT_EQ(error_of(text),
                "plugin:fs|write_text_file: the path " + path + " is outside the allowed folders");
    }
    // This runs after write_text_file, so an allowed target ends up holding "bytes", not "text",
    // which is what the read below expects.
    auto bytes = plugins.call("plugin:fs|write_file", write_body({{"path", path}}, "bytes"));
    EXPECT_EQ(passed(bytes), allowed) << path << ": " << error_of(bytes);
    // A refused target must not exist afterwards, so neither command created the file before
    // refusing.
    EXPECT_EQ(fs::exists(target), allowed) << path;
    if (allowed) {
      EXPECT_EQ(quorix_test::read_file(target), "bytes");
    }
  }
}

TEST_F(FsScope, DownloadsItselfMatchesTheRecordingsFolderItselfDoesNot) {
  quorix_test::write_file(dirs.downloads / "b.txt", "b");
  quorix_test::write_file(dirs.recordings / "s1/meta.json", "{}");
  struct Case {
    const char* command;
    fs::path path;
    host::Json expected;  // null: refused as outside the scope
  };
  // Missing paths inside Downloads, even two levels deep, answer false rather than being refused,
  // so the scope is decided from the path and not from what is on disk. The recordings folder
  // itself is refused while its child s1 is allowed.
  const Case cases[] = {
      {"exists", dirs.downloads, true},
      {"exists", dirs.downloads / "b.txt", true},
      {"exists", dirs.downloads / "missing", false},
      {"exists", dirs.downloads / "missing/deeper", false},
      {"exists", dirs.recordings / "s1", true},
      {"exists", dirs.recordings, nullptr},
      {"exists", dirs.data, nullptr},
      {"exists", dirs.home, nullptr},
      {"read_dir", dirs.downloads,
       host::Json::parse(
           R"([{"isDirectory":false,"isFile":true,"isSymlink":false,"name":"b.txt"}])")},
      {"read_dir", dirs.recordings / "s1",
       host::Json::parse(
           R"([{"isDirectory":false,"isFile":true,"isSymlink":false,"name":"meta.json"}])")},
      {"read_dir", dirs.recordings, nullptr},
      {"read_dir", dirs.data, nullptr},
      {"read_text_file", dirs.downloads / "b.txt", "b"},
      {"read_text_file", dirs.recordings / "s1/meta.json", "{}"},
  };
  for (const Case& c : cases) {
    auto answer = call(c.command, {{"path", c.path.string()}});
    std::string what = std::string(c.command) + " " + c.path.string();
    // A null expected value means only the refusal text is checked, as a substring, because the
    // message also contains the path.
    if (c.expected.is_null()) {
      EXPECT_NE(error_of(answer).find("is outside the allowed folders"), std::string::npos)
          << what << ": " << error_of(answer);
    } else {
      // ASSERT stops the case here, because std::get on an error answer would throw
      // std::bad_variant_access.
      ASSERT_TRUE(std::holds_alternative<host::Json>(answer)) << what << ": " << error_of(answer);
      EXPECT_EQ(std::get<host::Json>(answer), c.expected) << what;
    }
  }
}

// stat fails a grant check ("not granted to any window") before any scope check, while exists and
// read_file on the same allowed path succeed.
TEST_F(FsScope, StatIsNotGrantedWhileExistsAndReadFileAre) {
  quorix_test::write_file(dirs.downloads / "b.txt", "b");
  host::Json args{{"path", (dirs.downloads / "b.txt").string()}};
  EXPECT_EQ(error_of(call("stat", args)),
            "plugin:fs|stat not allowed: the command is not granted to any window");
  EXPECT_EQ(std::get<host::Json>(call("exists", args)), true);
  EXPECT_TRUE(passed(call("read_file", args)));
}

TEST_F(FsScope, BytesTravelRawBothWays) {
  std::string all;
  // One copy of every byte value from 0 to 255, including the 0 byte and 0xff, so any text
  // conversion on either side would change the result.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  std::string path = (dirs.downloads / "all.bin").string();
  ASSERT_TRUE(passed(plugins.call("plugin:fs|write_file", write_body({{"path", path}}, all))));
  // append true writes after the existing 256 bytes, so the file should hold 512 bytes, all + all.
  ASSERT_TRUE(passed(
      plugins.call("plugin:fs|write_file", write_body({{"path", path}, {"append", true}}, all))));
  auto answer = call("read_file", {{"path", path}});
  // read_file answers with host::Bytes, not JSON text.
  ASSERT_TRUE(std::holds_alternative<host::Bytes>(answer)) << error_of(answer);
  EXPECT_EQ(std::string(std::get<host::Bytes>(answer).begin(), std::get<host::Bytes>(answer).end()),
            all + all);

  // Each payload breaks one rule of the write_file body: JSON instead of raw bytes, raw bytes with
  // no 0 byte ending a header, a header that is an array, a path that is a number, and an append
  // that is text.
  const std::pair<host::Payload, const char*> malformed[] = {
      {host::Json{{"path", path}}, "expected raw bytes"},
      {host::Bytes{'{', '}'}, "not ended by a 0 byte"},
      {write_body(host::Json::array(), "x"), "must be a JSON object with a text `path`"},
      {write_body({{"path", 1}}, "x"), "must be a JSON object with a text `path`"},
      {write_body({{"path", path}, {"append", "yes"}}, "x"),
       "`append` in the header must be true or false"},
  };
  for (const auto& [payload, text] : malformed)
    EXPECT_NE(error_of(plugins.call("plugin:fs|write_file", payload)).find(text), std::string::npos)
        << text;
}

TEST_F(FsScope, FolderOperationsStayInside) {
  // Both helpers send the command and report the args on failure. refused only checks that the
  // call did not pass, not why.
  auto ok = [&](const char* command, host::Json args) {
    auto answer = call(command, args);
    EXPECT_TRUE(passed(answer)) << command << " " << args.dump() << ": " << error_of(answer);
  };
  auto refused = [&](const char* command, host::Json args) {
    auto answer = call(command, args);
    EXPECT_FALSE(passed(answer)) << command << " " << args.dump();
  };
  ok("mkdir", {{"path", (dirs.downloads / "x/y/z").string()}, {"recursive", true}});
  EXPECT_TRUE(fs::is_directory(dirs.downloads / "x/y/z"));
  refused("mkdir", {{"path", (dirs.downloads / "p/q").string()}});  // no parent, not recursive
  // The data folder itself is outside the scope, so even a recursive mkdir there is refused and
  // leaves nothing behind.
  refused("mkdir", {{"path", (dirs.data / "new").string()}, {"recursive", true}});
  EXPECT_FALSE(fs::exists(dirs.data / "new"));

  // Recursive creation makes no folder that the scope does not cover, the recordings folder
  // itself included.
  fs::remove_all(dirs.recordings);
  // With recordings removed, making s1 would first require creating recordings itself, which the
  // scope does not cover.
  auto missing = call("mkdir", {{"path", (dirs.recordings / "s1").string()}, {"recursive", true}});
  EXPECT_NE(error_of(missing).find("does not exist and may not be created"), std::string::npos)
      << error_of(missing);
  EXPECT_FALSE(fs::exists(dirs.recordings));
  // Recreated so that the rename into recordings below has its folder.
  fs::create_directories(dirs.recordings);

  quorix_test::write_file(dirs.downloads / "m.txt", "m");
  // Both ends lie in the scope: Downloads on one side, below recordings on the other.
  ok("rename", {{"oldPath", (dirs.downloads / "m.txt").string()},
                {"newPath", (dirs.recordings / "m.txt").string()}});
  // The destination is in home, so the rename is refused and the file stays where it was.
  refused("rename", {{"oldPath", (dirs.recordings / "m.txt").string()},
                     {"newPath", (dirs.home / "m.txt").string()}});
  EXPECT_TRUE(fs::exists(dirs.recordings / "m.txt"));
  EXPECT_FALSE(fs::exists(dirs.home / "m.txt"));

  ok("copy_file", {{"fromPath", (dirs.recordings / "m.txt").string()},
                   {"toPath", (dirs.downloads / "copy.txt").string()}});
  EXPECT_EQ(quorix_test::read_file(dirs.downloads / "copy.txt"), "m");
  quorix_test::write_file(dirs.outside / "o.txt", "outside");
  // The source is outside, so the copy is refused even though the destination is allowed, and no
  // copy appears.
  refused("copy_file", {{"fromPath", (dirs.outside / "o.txt").string()},
                        {"toPath", (dirs.downloads / "o.txt").string()}});
  EXPECT_FALSE(fs::exists(dirs.downloads / "o.txt"));

  // len 0 empties the file, which file_size then confirms as 0.
  ok("truncate", {{"path", (dirs.downloads / "copy.txt").string()}, {"len", 0}});
  EXPECT_EQ(fs::file_size(dirs.downloads / "copy.txt"), 0u);

  // remove acts on a link itself, never on what it points to.
  fs::create_symlink(dirs.outside / "o.txt", dirs.downloads / "to-outside");
  ok("remove", {{"path", (dirs.downloads / "to-outside").string()}});
  // Only the link is gone. The file it pointed to still holds "outside".
  EXPECT_FALSE(fs::is_symlink(dirs.downloads / "to-outside"));
  EXPECT_EQ(quorix_test::read_file(dirs.outside / "o.txt"), "outside");

  // A link to a folder outside the scope, placed inside the tree that is about to be removed
  // recursively.
  fs::create_symlink(dirs.outside, dirs.downloads / "x/y/dir-link");
  refused("remove", {{"path", (dirs.downloads / "x").string()}});  // not empty, not recursive
  // The recursive remove deletes the link inside x/y without descending into the outside folder,
  // as the surviving o.txt shows.
  ok("remove", {{"path", (dirs.downloads / "x").string()}, {"recursive", true}});
  EXPECT_FALSE(fs::exists(dirs.downloads / "x"));
  EXPECT_TRUE(fs::exists(dirs.outside / "o.txt"));
}

}  // namespace
