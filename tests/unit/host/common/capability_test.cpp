// The shipped capability table and the permission check in front of every "plugin:" command.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "host/src/common/permissions.hpp"
#include "plugin_call.hpp"
#include "tests/unit/support/expected.hpp"

namespace {

using quorix_test::error_of;
using quorix_test::kOwnOrigin;
using quorix_test::passed;
using quorix_test::Plugins;

// Checks the table returned by config::build_capability directly, without going through a router.
TEST(Capability, ResolvedTableHasEveryKeyOnceWithItsGrants) {
  auto capability = config::build_capability();
  ASSERT_TRUE(capability) << capability.error();

  std::map<std::string, std::size_t> per_group;
  std::size_t grants = 0;
  std::map<std::string, std::size_t> granted_more_than_once;
  for (const auto& [key, list] : capability->grants) {
    ASSERT_TRUE(key.starts_with("plugin:") && key.find('|') != std::string::npos) << key;
    // Keys have the form plugin:group|command. For plugin:fs|mkdir the '|' sits at index 9, so
    // substr(7, 2) gives the group fs.
    ++per_group[key.substr(7, key.find('|') - 7)];
    grants += list.size();
    if (list.size() > 1) granted_more_than_once[key] = list.size();
    for (const host::Grant& grant : list) {
      ASSERT_EQ(grant.windows.size(), 3u) << key;
      EXPECT_EQ(grant.windows[0].pattern(), "main");
      EXPECT_EQ(grant.windows[1].pattern(), "meeting-*");
      EXPECT_EQ(grant.windows[2].pattern(), "popout-*");
      EXPECT_TRUE(grant.own_origin_only) << key;
      // Only the last grant of plugin:shell|open carries a scope; its other grant, and the grants
      // of every other key, carry none.
      EXPECT_EQ(grant.scope.has_value(), key == "plugin:shell|open" && &grant == &list.back())
          << key;
    }
  }
  EXPECT_EQ(capability->grants.size(), 139u);
  // 148 grants over 139 keys makes 9 extra. The 8 keys listed below hold 17 grants between them,
  // which is 9 more than one each.
  EXPECT_EQ(grants, 148u);
  // The group counts add up to 139, the number of keys.
  EXPECT_EQ(per_group, (std::map<std::string, std::size_t>{{"app", 8},
                                                           {"dialog", 3},
                                                           {"event", 4},
                                                           {"fs", 19},
                                                           {"image", 5},
                                                           {"menu", 22},
                                                           {"notification", 16},
                                                           {"path", 8},
                                                           {"resources", 1},
                                                           {"shell", 1},
                                                           {"tray", 12},
                                                           {"webview", 6},
                                                           {"window", 34}}));
  EXPECT_EQ(granted_more_than_once,
            (std::map<std::string, std::size_t>{{"plugin:event|emit", 2},
                                                {"plugin:event|listen", 2},
                                                {"plugin:event|unlisten", 2},
                                                {"plugin:fs|mkdir", 3},
                                                {"plugin:fs|read_file", 2},
                                                {"plugin:fs|write", 2},
                                                {"plugin:fs|write_file", 2},
                                                {"plugin:shell|open", 2}}));
  EXPECT_TRUE(capability->denied.empty());

  ASSERT_EQ(capability->command_scopes.size(), 1u);
  // The only command scope holds the three link patterns, the same ones that plugin:shell|open
  // carries in a test below.
  const host::ScopeEntries& links = capability->command_scopes.at(1);
  // Comparing the dumps checks the allow entries and their order together.
  EXPECT_EQ(host::Json(links.allow).dump(),
            R"([{"url":"https://**"},{"url":"http://**"},{"url":"mailto:*"}])");
  EXPECT_TRUE(links.deny.empty());
  ASSERT_EQ(capability->global_scopes.size(), 1u);
  const host::ScopeEntries& fs = capability->global_scopes.at("fs");
  EXPECT_EQ(
      host::Json(fs.allow).dump(),
      R"([{"path":"$APPLOCALDATA/recordings/**"},{"path":"$DOWNLOAD"},{"path":"$DOWNLOAD/**"}])");
  EXPECT_TRUE(fs.deny.empty());
}

TEST(Capability, WindowLabelsMatchOnlyTheThreePatterns) {
  Plugins plugins;
  const host::PermissionCheck& check = plugins.router().permissions();
  // Patterns match case-sensitively and without trimming. main must match exactly. After meeting-
  // or popout- anything may follow, even nothing, slashes or spaces, but the bare word without its
  // dash fails.
  const std::pair<const char*, bool> labels[] = {
      {"main", true},      {"meeting-", true},      {"meeting-n1", true}, {"meeting-a/b c", true},
      {"popout-", true},   {"popout-note_1", true}, {"main2", false},     {"main-", false},
      {"xmain", false},    {"Main", false},         {"meeting", false},   {"meetingx", false},
      {"popout", false},   {"popoutx", false},      {"", false},          {" main", false},
      {"popout_1", false}, {"settings", false},
  };
  const char* keys[] = {"plugin:window|close", "plugin:fs|write_file",       "plugin:shell|open",
                        "plugin:event|emit",   "plugin:notification|notify", "plugin:app|version"};
  // Each label is tried against six keys from different groups, so the result depends on the label
  // alone.
  for (auto [label, allowed] : labels) {
    for (const char* key : keys) {
      auto result = check.check(key, {label, kOwnOrigin});
      EXPECT_EQ(result.has_value(), allowed) << key << " from \"" << label << "\"";
      if (!allowed) {
        EXPECT_EQ(error_of(result), std::string(key) + " not allowed on window \"" + label +
                                        "\": no grant names this window");
      }
    }
  }
}

TEST(Capability, OnlyTheApplicationsOwnPagesPass) {
  Plugins plugins;
  const host::PermissionCheck& check = plugins.router().permissions();
  // The scheme and host compare case-insensitively, and the path and fragment are ignored. Any
  // port, a longer host, another host or scheme, and URLs without a host or empty URLs are all
  // refused.
  const std::pair<std::string, bool> urls[] = {
      {"quorix://localhost/index.html", true},
      {"quorix://localhost/index.html#/popout/n1", true},
      {"QUORIX://LOCALHOST/x", true},
      {"quorix://localhost:8080/", false},
      {"quorix://localhost.evil.com/", false},
      {"quorix://evil/", false},
      {"https://localhost/", false},
      {"http://127.0.0.1:5173/", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"file:///index.html", false},
      {"", false},
  };
  for (const auto& [url, allowed] : urls) {
    std::string origin = host::origin_of_url(url);
    auto result = check.check("plugin:fs|exists", {"main", origin});
    EXPECT_EQ(result.has_value(), allowed) << url;
    if (!allowed) {
      EXPECT_NE(error_of(result).find("only the application's own pages"), std::string::npos);
    }
  }
}

TEST(Capability, KeysOutsideTheTableAreRefusedEverywhere) {
  Plugins plugins;
  const host::PermissionCheck& check = plugins.router().permissions();
  // Neither a trailing space nor an upper-case group is normalised, and bare or partial keys are
  // refused.
  for (const char* key :
       {"plugin:window|minimize", "plugin:window|set_size", "plugin:window|hide", "plugin:fs|stat",
        "plugin:fs|lstat", "plugin:shell|execute", "plugin:fs|write_file ", "plugin:FS|write_file",
        "plugin:", "plugin:fs"}) {
    for (const char* label : {"main", "popout-x"}) {
      auto result = check.check(key, {label, kOwnOrigin});
      ASSERT_FALSE(result) << key;
      // Keys missing from the table get a different text from the refusal given to a window that
      // no grant names.
      EXPECT_EQ(result.error(),
                std::string(key) + " not allowed: the command is not granted to any window");
    }
  }
}

TEST(Capability, OnlyTheScopedGrantOfShellOpenCarriesTheLinkScope) {
  Plugins plugins;
  // meeting-1 matches a window pattern, and the result carries the scopes of the grants that
  // matched.
  auto open = plugins.router().permissions().check("plugin:shell|open", {"meeting-1", kOwnOrigin});
  ASSERT_TRUE(open);
  ASSERT_EQ(open->command_scopes.size(), 1u);
  EXPECT_EQ(open->command_scopes[0]->allow.size(), 3u);
  auto emit = plugins.router().permissions().check("plugin:event|emit", {"meeting-1", kOwnOrigin});
  ASSERT_TRUE(emit);
  // A granted key whose grants have no scope yields an empty scope list.
  EXPECT_TRUE(emit->command_scopes.empty());
}

TEST(Capability, DeniedKeysLoseTheirGrants) {
  // Only a local copy is changed. The denial overrides the grants the key still holds.
  host::Capability capability = *config::build_capability();
  capability.denied.push_back("plugin:fs|exists");
  host::PermissionCheck check(capability, kOwnOrigin);
  auto result = check.check("plugin:fs|exists", {"main", kOwnOrigin});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "plugin:fs|exists not allowed: the command is denied");
}

TEST(Capability, GrantedKeysWithoutACommandAnswerNamingTheCommand) {
  Plugins plugins;
  // These keys pass the permission check but have no handler, so the answer names the full key and
  // the reason.
  const std::pair<const char*, const char*> cases[] = {
      {"plugin:window|close", "plugin:window|close: the window plug-in has no command named close"},
      {"plugin:tray|new", "plugin:tray|new: not available on Linux: GTK 4 has no system tray"},
      {"plugin:menu|set_as_help_menu_for_nsapp",
       "plugin:menu|set_as_help_menu_for_nsapp: not available on Linux: it concerns the macOS "
       "application menu only"},
      {"plugin:fs|scope-app-index",
       "plugin:fs|scope-app-index: the fs plug-in has no command named scope-app-index"},
  };
  for (auto [key, text] : cases) {
    EXPECT_EQ(error_of(plugins.call(key, host::Json::object())), text);
    // The check comes first: from a window without a grant the key is refused, not answered.
    EXPECT_NE(
        error_of(plugins.call(key, host::Json::object(), "main2")).find("not allowed on window"),
        std::string::npos);
  }
}

TEST(Capability, RefusedCommandsDoNotRun) {
  quorix_test::TempDirForPlugins dirs;
  // The popout-1 call below writes the file, so the path itself is allowed. The two refusals can
  // therefore come only from the window label and the origin.
  Plugins plugins(dirs.data);
  std::string target = (dirs.downloads / "refused.txt").string();
  host::Json args{{"path", target}, {"contents", "x"}};
  // popoutx lacks the dash of popout-*, so the window check refuses it.
  EXPECT_FALSE(passed(plugins.call("plugin:fs|write_text_file", args, "popoutx")));
  EXPECT_FALSE(
      passed(plugins.call("plugin:fs|write_text_file", args, "main", "https://evil.test")));
  // Checked before the allowed call, so a file found here could only have come from a refused one.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(passed(plugins.call("plugin:fs|write_text_file", args, "popout-1")));
  EXPECT_TRUE(std::filesystem::exists(target));
}

}  // namespace
