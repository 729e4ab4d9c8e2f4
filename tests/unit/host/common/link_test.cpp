// Which links shell open hands on: the three schemes of the link scope and nothing that only
// looks like them.
#include <gtest/gtest.h>

#include "config/capability.hpp"
#include "host/src/common/link_scope.hpp"

namespace {

TEST(LinkScope, OpensOnlyWebAndMailLinks) {
  host::Capability capability = *config::build_capability();
  // Uses the scope entries at index 1 of the built capability's command_scopes.
  std::vector<const host::ScopeEntries*> scopes{&capability.command_scopes.at(1)};
  const std::pair<std::string, std::string> cases[] = {
      // link -> opened as ("" when refused)
      {"https://example.com/a?b#c", "https://example.com/a?b#c"},
      {"http://example.com", "http://example.com"},
      {"HTTPS://Example.com/X", "https://Example.com/X"},
      {"Http://example.com/", "http://example.com/"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"MAILTO:someone@example.com?subject=x", "mailto:someone@example.com?subject=x"},
      {"https://user@example.com/", "https://user@example.com/"},
      {" https://example.com", ""},
      {"https://example.com ", ""},
      {"\thttps://example.com", ""},
      {"https://exa\nmple.com", ""},
      {std::string("https://example.com\0.evil", 25), ""},
      {"javascript:alert(1)", ""},
      {"JavaScript://example.com/%0aalert(1)", ""},
      {"file:///etc/passwd", ""},
      {"data:text/html,<script>", ""},
      {"ftp://example.com", ""},
      {"smb://host/share", ""},
      {"https:example.com", ""},
      {"https:/example.com", ""},
      {"https:\\\\example.com", ""},
      {"https://", ""},
      {"https:///path", ""},
      {"https://user@/x", ""},
      {"https://:443/", ""},
      {"mailto:", ""},
      {"example.com", ""},
      {"", ""},
      {"https" + std::string(9000, 'x'), ""},
  };
  for (const auto& [link, opened] : cases) {
    auto result = host::checked_link(link, scopes);
    if (opened.empty()) {
      EXPECT_FALSE(result) << "opened: " << link;
      if (!result) {
        // Checked only when the result failed, since error() on a success would be invalid.
        EXPECT_TRUE(result.error().find("may not be opened") != std::string::npos);
      }
    } else {
      ASSERT_TRUE(result) << link << ": " << result.error();
      EXPECT_EQ(*result, opened);
    }
  }
}

TEST(LinkScope, TheScopeDecidesAmongTheThreeSchemes) {
  // The first list holds allowing entries and the second denying ones. In deny_example, a deny for
  // example.com wins over the broad https allow.
  host::ScopeEntries mail_only{{host::Json{{"url", "mailto:*"}}}, {}};
  host::ScopeEntries deny_example{{host::Json{{"url", "https://**"}}},
                                  {host::Json{{"url", "https://example.com/**"}}}};
  EXPECT_TRUE(host::checked_link("mailto:a@b.c", {&mail_only}));
  EXPECT_FALSE(host::checked_link("https://a.b/", {&mail_only}));
  // An empty list of scopes opens nothing, even a plain https link.
  EXPECT_FALSE(host::checked_link("https://a.b/", {}));  // no scoped grant: nothing opens
  EXPECT_TRUE(host::checked_link("https://other.com/x", {&deny_example}));
  EXPECT_FALSE(host::checked_link("https://example.com/x", {&deny_example}));
}

}  // namespace
