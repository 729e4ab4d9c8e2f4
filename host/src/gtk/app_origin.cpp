/*
 * Text rules for navigation: which URIs are the application's own pages, and whether a navigation
 * is followed, handed to the default handler, or dropped. Scheme and prefix matches ignore letter
 * case.
 */
#include "app_origin.hpp"

#include <algorithm>
#include <cctype>

#include "scheme.hpp"

namespace host::gtk {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::ranges::equal(text.substr(0, prefix.size()), prefix, [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

bool has_scheme(std::string_view uri, std::string_view scheme) {
  return starts_with_ignoring_case(uri, scheme) && uri.size() > scheme.size() &&
         uri[scheme.size()] == ':';
}

bool hands_over(std::string_view uri) {
  return has_scheme(uri, "http") || has_scheme(uri, "https") || has_scheme(uri, "mailto");
}

}  // namespace

bool is_app_page_uri(std::string_view uri) {
  if (!starts_with_ignoring_case(uri, kAppOrigin)) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  // Only the end or a delimiter may follow, so kAppOrigin followed by ":8080" or ".other" is not
  // an app page.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict judge_navigation(std::string_view uri, bool new_window, bool user_gesture) {
  // A blob URL counts as own when what follows the five characters "blob:" is an app page.
  const bool own = is_app_page_uri(uri) || uri == "about:blank" || uri == "about:srcdoc" ||
                   (has_scheme(uri, "blob") && is_app_page_uri(uri.substr(5)));
  if (own && !new_window) return NavigationVerdict::Follow;
  if (!own && user_gesture && hands_over(uri)) return NavigationVerdict::HandOver;
  return NavigationVerdict::Drop;
}

}  // namespace host::gtk
