// The per-user data directory from the environment.
#include "host/src/gtk/paths.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

// env stands in for the process environment. A name missing from the map reads as unset, which the
// cases keep apart from a name set to an empty value.
struct Case {
  const char* what;
  std::map<std::string, std::string> env;
  std::string expected;  // "" when an error is expected
};

// XDG_DATA_HOME is used only when it is set, non-empty and absolute; otherwise the directory is
// HOME/.local/share. The application id is appended in either case. With no usable value, the
// result is an error that names both variables.
TEST(HostPaths, AppDataDirFromEnvironment) {
  const Case cases[] = {
      {"XDG_DATA_HOME wins",
       {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}},
       "/x/data/com.quorix.desktop"},
      {"HOME when XDG_DATA_HOME is unset",
       {{"HOME", "/home/u"}},
       "/home/u/.local/share/com.quorix.desktop"},
      {"a relative XDG_DATA_HOME is ignored",
       {{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/com.quorix.desktop"},
      {"an empty XDG_DATA_HOME is ignored",
       {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.local/share/com.quorix.desktop"},
      {"neither", {}, ""},
      {"an empty HOME", {{"HOME", ""}}, ""},
  };
  for (const Case& c : cases) {
    // The lambda is the lookup handed to app_data_dir_from, so the test never reads or changes the
    // real environment. It gives nullopt for a name that is not in the case's map.
    auto env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    };
    auto dir = host::gtk::app_data_dir_from("com.quorix.desktop", env);
    if (c.expected.empty()) {
      ASSERT_FALSE(dir) << c.what;
      EXPECT_NE(dir.error().find("neither XDG_DATA_HOME nor HOME"), std::string::npos) << c.what;
    } else {
      // gtest evaluates the streamed message only when the assertion fails, so dir.error() is read
      // only when dir holds an error.
      ASSERT_TRUE(dir) << c.what << ": " << dir.error();
      EXPECT_EQ(dir->string(), c.expected) << c.what;
    }
  }
}

}  // namespace
