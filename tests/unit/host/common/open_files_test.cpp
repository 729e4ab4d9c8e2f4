// Files a page keeps open through the fs plug-in: open with its options, create, write, ftruncate
// and the line reader, as resources of the calling window that resources|close frees.
#include <gtest/gtest.h>

#include "plugin_call.hpp"

namespace {

namespace fs = std::filesystem;
using host::Json;
using quorix_test::error_of;
using quorix_test::passed;
using quorix_test::Plugins;
using quorix_test::TempDirForPlugins;
using quorix_test::write_body;

// Each test gets fresh folders and plugins. Files are made under Downloads, which lies inside the
// fs scope.
class OpenFiles : public ::testing::Test {
 protected:
  TempDirForPlugins dirs;
  Plugins plugins{dirs.data};

  std::string path(std::string_view name) const { return (dirs.downloads / name).string(); }
  // A failed call turns into the text "rejected: …" so that its error shows in assertion output
  // and can never equal an expected number or null.
  Json json(const host::Answer& answer) const {
    auto* value = std::get_if<Json>(&answer);
    return value != nullptr ? *value : Json("rejected: " + error_of(answer));
  }
  // The window label defaults to "main". Resources are tracked per window, so other labels test
  // isolation.
  host::Answer open(const std::string& file, const Json& options, const char* window = "main") {
    return plugins.call("plugin:fs|open", Json{{"path", file}, {"options", options}}, window);
  }
  // The header names the file by its rid, and the bytes follow as the raw body.
  host::Answer write(const Json& rid, std::string_view bytes, const char* window = "main") {
    return plugins.call("plugin:fs|write", write_body({{"rid", rid}}, bytes), window);
  }
};

TEST_F(OpenFiles, OpenOptionsDecideWhatTheFileAllows) {
  struct Case {
    const char* what;
    Json options;
    const char* before;   // nullptr: no file there
    const char* after;    // the file's contents after writing "new"; nullptr: refused
    const char* refusal;  // part of the error, from open or from write
  };
  // Writing without truncation overwrites from the start ("old-text" becomes "new-text"), and
  // append adds at the end ("old" becomes "oldnew"). A refusal comes either from open or, for
  // read-only files, from the write. In the second case the contents stay as they were.
  const Case cases[] = {
      {"no options read only", nullptr, "old", "old", "opened for reading only"},
      {"read", {{"read", true}}, "old", "old", "opened for reading only"},
      {"write over the start", {{"write", true}}, "old-text", "new-text", ""},
      {"write and truncate", {{"write", true}, {"truncate", true}}, "old-text", "new", ""},
      {"append", {{"append", true}}, "old", "oldnew", ""},
      {"read and write", {{"read", true}, {"write", true}}, "old!", "new!", ""},
      {"write needs the file", {{"write", true}}, nullptr, nullptr, "No such file"},
      {"create makes it", {{"write", true}, {"create", true}}, nullptr, "new", ""},
      {"createNew makes it", {{"write", true}, {"createNew", true}}, nullptr, "new", ""},
      {"createNew refuses an existing file",
       {{"write", true}, {"createNew", true}},
       "old",
       nullptr,
       "File exists"},
      {"nothing allowed", {{"read", false}}, "old", nullptr, "neither reading nor writing"},
      {"create without write",
       {{"read", true}, {"create", true}},
       "old",
       nullptr,
       "need write or append"},
      {"truncate with append",
       {{"append", true}, {"truncate", true}},
       "old",
       nullptr,
       "cannot be used together"},
      {"not a flag", {{"write", "yes"}}, "old", nullptr, "invalid args `options.write`"},
  };
  // The counter gives each case its own file, so cases cannot affect one another.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = path("case-" + std::to_string(n++) + ".txt");
    if (c.before) quorix_test::write_file(file, c.before);
    host::Answer opened = open(file, c.options);
    // When open is refused, the case must expect no contents, and the file must exist exactly when
    // it existed before, so nothing was created.
    if (!passed(opened)) {
      EXPECT_EQ(c.after, nullptr) << error_of(opened);
      EXPECT_NE(error_of(opened).find(c.refusal), std::string::npos) << error_of(opened);
      EXPECT_EQ(fs::exists(file), c.before != nullptr);
      continue;
    }
    Json rid = json(opened);
    ASSERT_TRUE(rid.is_number_unsigned()) << rid;
    host::Answer written = write(rid, "new");
    // An empty refusal means the write must succeed and report the 3 bytes of "new".
    if (*c.refusal != '\0') {
      EXPECT_NE(error_of(written).find(c.refusal), std::string::npos) << error_of(written);
    } else {
      EXPECT_EQ(json(written), 3);
    }
    // The file is closed before its contents are read and compared.
    EXPECT_TRUE(passed(plugins.call("plugin:resources|close", Json{{"rid", rid}})));
    EXPECT_EQ(quorix_test::read_file(file), c.after);
  }
}

TEST_F(OpenFiles, CreateWriteAndFtruncate) {
  std::string file = path("made.bin");
  quorix_test::write_file(file, "an older and longer content");
  // create opens an existing file emptied, as the read below shows.
  Json rid = json(plugins.call("plugin:fs|create", Json{{"path", file}}));
  ASSERT_TRUE(rid.is_number_unsigned()) << rid;
  EXPECT_EQ(quorix_test::read_file(file), "");  // emptied as it is created
  // The explicit length keeps the 0 byte in the middle, so the write must carry all 4 bytes.
  std::string binary("a\0b\xff", 4);
  EXPECT_EQ(json(write(rid, binary)), 4);
  // The write continues at the position the previous one left, so the file becomes the binary
  // bytes followed by "cd".
  EXPECT_EQ(json(write(rid, "cd")), 2);  // at the position the last write left
  EXPECT_EQ(quorix_test::read_file(file), binary + "cd");
  // ftruncate answers null. With len 2 it keeps "a" and the 0 byte. Without len it empties the
  // file.
  EXPECT_EQ(json(plugins.call("plugin:fs|ftruncate", Json{{"rid", rid}, {"len", 2}})), nullptr);
  EXPECT_EQ(quorix_test::read_file(file), std::string("a\0", 2));
  EXPECT_EQ(json(plugins.call("plugin:fs|ftruncate", Json{{"rid", rid}})), nullptr);
  EXPECT_EQ(quorix_test::read_file(file), "");

  // The write's body is raw bytes with a header naming the file.
  EXPECT_NE(
      error_of(plugins.call("plugin:fs|write", Json{{"rid", rid}})).find("expected raw bytes"),
      std::string::npos);
  // A header that names a path instead of a rid is refused.
  EXPECT_NE(error_of(plugins.call("plugin:fs|write", write_body({{"path", file}}, "x")))
                .find("the header must be a JSON object with the file's `rid`"),
            std::string::npos);
}

TEST_F(OpenFiles, ResourcesBelongToTheWindowThatOpenedThem) {
  std::string file = path("mine.txt");
  // The file is opened by the default window "main".
  Json rid = json(open(file, {{"write", true}, {"create", true}}));
  ASSERT_TRUE(rid.is_number_unsigned()) << rid;
  // Another window's page does not reach it, whatever the command.
  EXPECT_NE(error_of(write(rid, "other", "popout-1")).find("this window holds no file with id"),
            std::string::npos);
  // Another window cannot close it either, and main can still write "mine" (4 bytes) afterwards.
  EXPECT_FALSE(passed(plugins.call("plugin:resources|close", Json{{"rid", rid}}, "popout-1")));
  EXPECT_EQ(json(write(rid, "mine")), 4);
  // A line reader is not a file to write to.
  Json lines = json(plugins.call("plugin:fs|read_text_file_lines", Json{{"path", file}}));
  EXPECT_NE(error_of(write(lines, "x")).find("is of kind line reader, not file"),
            std::string::npos);
  // Closed, the id is gone for good.
  EXPECT_TRUE(passed(plugins.call("plugin:resources|close", Json{{"rid", rid}})));
  // A second close of the same id fails, since the first one removed it.
  EXPECT_NE(error_of(plugins.call("plugin:resources|close", Json{{"rid", rid}}))
                .find("holds no resource with id"),
            std::string::npos);
  EXPECT_FALSE(passed(write(rid, "late")));
  // Only "mine" landed: the other window's write and the write after closing both left the file
  // untouched.
  EXPECT_EQ(quorix_test::read_file(file), "mine");
}

TEST_F(OpenFiles, LinesComeOneAtATime) {
  const std::string long_line(200000, 'x');  // longer than one read block
  struct Case {
    const char* what;
    std::string contents;
    std::vector<Json> lines;
  };
  // The ending "\r\n" is stripped like "\n", an empty line in the middle is kept, a final newline
  // adds no empty line, and an empty file yields no lines at all.
  const Case cases[] = {
      {"empty file", "", {}},
      {"one line without end", "only", {"only"}},
      {"unix and windows ends", "a\r\nb\n\nlast", {"a", "b", "", "last"}},
      {"final newline adds no line", "a\nb\n", {"a", "b"}},
      {"a line longer than a block", "s\n" + long_line + "\ne", {"s", long_line, "e"}},
      {"Chinese text", "会议录音\n笔记", {"会议录音", "笔记"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = path("lines-" + std::to_string(n++) + ".txt");
    quorix_test::write_file(file, c.contents);
    Json rid = json(plugins.call("plugin:fs|read_text_file_lines", Json{{"path", file}}));
    ASSERT_TRUE(rid.is_number_unsigned()) << rid;
    std::vector<Json> seen;
    // At most 20 calls, so a reader that never reports its end cannot hang the test. The longest
    // case has 4 lines.
    for (int i = 0; i < 20; ++i) {
      Json line = json(plugins.call("plugin:fs|read_text_file_lines_next", Json{{"rid", rid}}));
      // A null answer marks the end of the file.
      if (line.is_null()) break;
      seen.push_back(line);
    }
    EXPECT_EQ(seen, c.lines);
    // At the end it stays at the end.
    EXPECT_EQ(json(plugins.call("plugin:fs|read_text_file_lines_next", Json{{"rid", rid}})),
              nullptr);
  }
  // Opening a line reader goes through the same scope check as the other fs commands.
  EXPECT_NE(error_of(plugins.call("plugin:fs|read_text_file_lines",
                                  Json{{"path", (dirs.outside / "x.txt").string()}}))
                .find("outside the allowed folders"),
            std::string::npos);
}

TEST(ResourceTable, AWindowsPageTakesItsResourcesWithIt) {
  // The smallest possible resource: it only names its kind.
  struct Thing : host::Resource {
    std::string_view kind() const override { return "thing"; }
  };
  host::ResourceTable table;
  auto a = std::make_shared<Thing>();
  auto b = std::make_shared<Thing>();
  // The weak pointers show, after the shared pointers are moved into the table, whether the table
  // has released each object.
  std::weak_ptr<Thing> a_gone = a, b_kept = b;
  host::ResourceId first = table.add("main", std::move(a));
  host::ResourceId second = table.add("popout-1", std::move(b));
  EXPECT_NE(first, second);
  // An id is looked up only among its own window's resources, so main's id finds nothing for
  // popout-1.
  EXPECT_EQ(table.find("popout-1", first), nullptr);
  EXPECT_EQ(table.id_of("main", table.find("main", first).get()), first);
  // Dropping main releases main's resource only. popout-1 keeps its own.
  table.drop_window("main");
  EXPECT_TRUE(a_gone.expired());
  EXPECT_FALSE(b_kept.expired());
  EXPECT_EQ(table.find("main", first), nullptr);
  // Ids are not given out again: a page's stale id never reaches a newer resource.
  EXPECT_GT(table.add("main", std::make_shared<Thing>()), second);
}

}  // namespace
