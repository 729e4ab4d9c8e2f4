// Which URIs are the application's own pages, and what a window does with a navigation.
#include "host/src/gtk/app_origin.hpp"

#include <gtest/gtest.h>

namespace {

using host::gtk::is_app_page_uri;
using host::gtk::judge_navigation;
using host::gtk::NavigationVerdict;

// Scheme and host match regardless of case, and anything may follow the host as path, query or
// fragment. The host itself must be exactly localhost: a longer name, a port, user info or a
// single slash after the colon each make the page foreign.
TEST(AppOrigin, OwnPagesAreExactlyTheAppSchemesLocalhost) {
  struct Case {
    const char* uri;
    bool own;
  };
  const Case cases[] = {
      {"quorix://localhost", true},
      {"quorix://localhost/", true},
      {"quorix://localhost/index.html?popout=1#/meeting/n1", true},
      {"quorix://localhost?x", true},
      {"quorix://localhost#top", true},
      {"QUORIX://LOCALHOST/index.html", true},
      {"quorix://localhost.evil.example/", false},
      {"quorix://localhost:8080/", false},
      {"quorix://localhost@evil.example/", false},
      {"quorix://other/", false},
      {"quorix:/localhost/", false},
      {"http://localhost/", false},
      {"http://127.0.0.1:38080/api/health", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_page_uri(c.uri), c.own) << c.uri;
}

// Follow is for the own pages, about:blank, about:srcdoc and blobs whose inner origin is the own
// page, and only in the same window. HandOver needs a gesture and http, https or mailto, with or
// without a new window. Every other combination is Drop.
TEST(AppOrigin, NavigationsElsewhereAreNotFollowed) {
  using enum NavigationVerdict;
  struct Case {
    const char* uri;
    bool new_window, gesture;
    NavigationVerdict verdict;
  };
  const Case cases[] = {
      {"quorix://localhost/index.html", false, false, Follow},
      {"quorix://localhost/index.html#/note/1", false, true, Follow},
      {"about:blank", false, false, Follow},
      {"about:srcdoc", false, false, Follow},
      {"blob:quorix://localhost/5a1b", false, false, Follow},
      {"blob:http://evil.example/5a1b", false, false, Drop},
      // The application's own page in a new window: windows are opened through the shell.
      {"quorix://localhost/index.html", true, true, Drop},
      // Not by the user: a redirect, a meta refresh, a script, a frame's source.
      {"http://127.0.0.1:38080/", false, false, Drop},
      {"https://example.com/", false, false, Drop},
      {"https://example.com/", true, false, Drop},
      {"data:text/html,<p>x</p>", false, false, Drop},
      // Links the user follows.
      {"http://example.com/", false, true, HandOver},
      {"HTTPS://example.com/", false, true, HandOver},
      {"https://example.com/", true, true, HandOver},
      {"mailto:someone@example.com", false, true, HandOver},
      {"ftp://example.com/file", false, true, Drop},
      {"file:///etc/passwd", false, true, Drop},
      {"javascript:alert(1)", false, true, Drop},
      {"httpx://example.com/", false, true, Drop},
      {"data:text/html,<p>x</p>", true, true, Drop},
  };
  // The two flags print as 0 or 1 in a failure message.
  for (const auto& c : cases)
    EXPECT_EQ(judge_navigation(c.uri, c.new_window, c.gesture), c.verdict)
        << c.uri << " new window " << c.new_window << " gesture " << c.gesture;
}

}  // namespace
