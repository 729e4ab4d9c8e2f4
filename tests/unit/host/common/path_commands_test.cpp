// The path group: text operations and the known folders.
#include <gtest/gtest.h>

#include "plugin_call.hpp"

namespace {

using quorix_test::error_of;
using quorix_test::Plugins;

// Each row is one call of the path group. A string that begins with "error:" is matched against
// the rejection text after those six characters, so "error:unknown folder `desktop`" looks for
// "unknown folder `desktop`".
struct Case {
  const char* command;
  host::Json args;
  host::Json expected;  // a string starting with "error:" expects a rejection containing the rest
};

TEST(PathCommands, AnswerAsDocumented) {
  quorix_test::TempDirForPlugins dirs;
  Plugins plugins(dirs.data);
  const std::string home = dirs.home.string();
  // The folder rows depend on the fixture: home is the temporary HOME, and appLocalData answers
  // with dirs.data because Plugins was built with that folder. In resolve, a later absolute entry
  // discards everything before it, so /a, b, /c, d gives /c/d.
  const Case cases[] = {
      {"basename", {{"path", "/a/b/report.pdf"}}, "report.pdf"},
      {"basename", {{"path", "/a/b/"}}, "b"},
      {"basename", {{"path", "/a/b/report.pdf"}, {"ext", ".pdf"}}, "report"},
      {"basename", {{"path", ".pdf"}, {"ext", ".pdf"}}, ".pdf"},
      {"dirname", {{"path", "/a/b/c"}}, "/a/b"},
      {"dirname", {{"path", "/a"}}, "/"},
      {"dirname", {{"path", "a"}}, "."},
      {"extname", {{"path", "/a/b.tar.gz"}}, "gz"},
      {"extname", {{"path", "/a/.hidden"}}, ""},
      {"extname", {{"path", "/a.b/c"}}, ""},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"join", {{"paths", {"/a", "b/", "../c", "d"}}}, "/a/c/d"},
      {"join", {{"paths", {"a", "", "b"}}}, "a/b"},
      {"join", {{"paths", "a"}}, "error:invalid args `paths`"},
      {"join", {{"paths", {"a", 1}}}, "error:invalid args `paths`"},
      {"normalize", {{"path", "/a//b/./c/../d/"}}, "/a/b/d"},
      {"normalize", {{"path", "/../../x"}}, "/x"},
      {"normalize", {{"path", "../a/../../b"}}, "../../b"},
      {"normalize", {{"path", ""}}, "."},
      {"resolve", {{"paths", {"/a", "b", "/c", "d"}}}, "/c/d"},
      {"resolve_directory", {{"directory", "download"}}, home + "/Downloads"},
      {"resolve_directory",
       {{"directory", "download"}, {"path", "x/y.txt"}},
       home + "/Downloads/x/y.txt"},
      {"resolve_directory", {{"directory", "appLocalData"}}, dirs.data.string()},
      {"resolve_directory", {{"directory", "home"}}, home},
      {"resolve_directory", {{"directory", "desktop"}}, "error:unknown folder `desktop`"},
      {"basename", host::Json::object(), "error:missing required key path"},
  };
  for (const Case& c : cases) {
    std::string name = std::string("plugin:path|") + c.command;
    host::Answer answer = plugins.call(name, c.args);
    std::string what = name + " " + c.args.dump();
    // For an answer that is not a rejection, error_of returns an empty string, so find fails and
    // the row is reported together with what came back.
    if (c.expected.is_string() && c.expected.get<std::string>().starts_with("error:")) {
      EXPECT_NE(error_of(answer).find(c.expected.get<std::string>().substr(6)), std::string::npos)
          << what << " -> " << error_of(answer);
    } else {
      // ASSERT stops the test here, because std::get below would throw if the answer were a
      // rejection.
      ASSERT_TRUE(std::holds_alternative<host::Json>(answer)) << what << " -> " << error_of(answer);
      EXPECT_EQ(std::get<host::Json>(answer), c.expected) << what;
    }
  }
}

}  // namespace
