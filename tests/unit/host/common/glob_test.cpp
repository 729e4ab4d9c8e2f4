// Glob patterns: labels and links in text mode, paths in path mode.
#include "host/glob.hpp"

#include <gtest/gtest.h>

namespace {

// One row per check: the pattern, the mode it is compiled in, the text it is matched against, and
// the expected verdict.
struct Case {
  const char* pattern;
  host::GlobMode mode;
  const char* text;
  bool matches;
};

// Short aliases keep each table row on one line.
constexpr auto Text = host::GlobMode::Text;
constexpr auto Path = host::GlobMode::Path;

TEST(Glob, MatchesAsTheModeSays) {
  const Case cases[] = {
      {"main", Text, "main", true},
      {"main", Text, "main2", false},
      {"main", Text, "", false},
      {"meeting-*", Text, "meeting-", true},
      {"meeting-*", Text, "meeting-a/b", true},
      {"meeting-*", Text, "meeting", false},
      {"meeting-*", Text, "xmeeting-1", false},
      {"a?c", Text, "abc", true},
      {"a?c", Text, "ac", false},
      {"[ab]x", Text, "bx", true},
      {"[!ab]x", Text, "bx", false},
      {"[a-c]x", Text, "cx", true},
      {"[[]x", Text, "[x", true},
      {"mailto:*", Text, "mailto:a@b.c", true},
      {"https://**", Text, "https://a.b/c/d?e", true},
      {"https://**", Text, "http://a.b/", false},
      {"/d/*", Path, "/d/f", true},
      {"/d/*", Path, "/d/e/f", false},
      {"/d/*", Path, "/d", false},
      {"/d/?", Path, "/d/f", true},
      {"/d/?", Path, "/d//", false},
      {"/d/**", Path, "/d/e", true},
      {"/d/**", Path, "/d/e/f/g", true},
      {"/d/**", Path, "/d", false},
      {"/d/**", Path, "/d/", false},
      {"/d/**", Path, "/dx/e", false},
      {"/d/**", Path, "/e/d/f", false},
      {"/d", Path, "/d", true},
      {"/d", Path, "/d/e", false},
      {"/d/**/x", Path, "/d/x", true},
      {"/d/**/x", Path, "/d/a/b/x", true},
      {"/d/**/x", Path, "/d/a/bx", false},
      {"**/x", Path, "x", true},
      {"**/x", Path, "/a/x", true},
      {"**", Path, "/anything/at/all", true},
      {"/a[*]b/**", Path, "/a*b/c", true},
      {"/a[*]b/**", Path, "/axb/c", false},
  };
  for (const Case& c : cases) {
    // ASSERT, because dereferencing a failed compile to call matches would be invalid.
    auto glob = host::Glob::compile(c.pattern, c.mode);
    ASSERT_TRUE(glob) << c.pattern << ": " << glob.error();
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " against " << c.text;
  }
}

TEST(Glob, RefusesPatternsThatDoNotCompile) {
  // The rows cover an unclosed bracket, a reversed range, and, in Path mode, ** joined to other
  // characters within a segment.
  const std::pair<const char*, host::GlobMode> cases[] = {
      {"meeting-[", Text}, {"[z-a]", Text}, {"/d/a**", Path}, {"/d/**b/c", Path}, {"/d/[ab", Path}};
  for (auto [pattern, mode] : cases) {
    auto glob = host::Glob::compile(pattern, mode);
    ASSERT_FALSE(glob) << pattern;
    // Every refusal starts by quoting the pattern it rejects.
    EXPECT_TRUE(glob.error().starts_with(std::string("invalid glob pattern `") + pattern + "`"))
        << glob.error();
  }
}

}  // namespace
