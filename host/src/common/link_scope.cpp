/*
 * Decides whether a link may be opened: checks size, characters, scheme and host, then matches a
 * normalised form against the allow and deny patterns of each link scope. It returns that form,
 * with the scheme lowercased, for the caller to open.
 */
#include "link_scope.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "host/glob.hpp"

namespace host {
namespace {

constexpr std::size_t kMaxLinkBytes = 8192;
constexpr std::array<std::string_view, 3> kSchemes{"http", "https", "mailto"};

bool matches_entry(const Json& entry, std::string_view link) {
  if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) return false;
  auto glob = Glob::compile(entry["url"].get_ref<const std::string&>(), GlobMode::Text);
  return glob && glob->matches(link);
}

}  // namespace

std::expected<std::string, std::string> checked_link(
    std::string_view url, const std::vector<const ScopeEntries*>& scopes) {
  auto refused = [&](std::string_view why) {
    return std::unexpected(fmt::format("the link {} may not be opened: {}", url, why));
  };
  if (url.size() > kMaxLinkBytes) return refused("it is too long");
  // Bytes up to 0x20 cover space and control characters, and 0x7f is DEL; any of them refuses the
  // link.
  if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
    return refused("it contains white space or control characters");
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return refused("it has no scheme");
  std::string scheme(url.substr(0, colon));
  // The scheme is lowercased so "HTTPS:" matches the list and the scope patterns.
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (std::ranges::find(kSchemes, scheme) == kSchemes.end())
    return refused("only http, https and mailto links are opened");
  std::string_view rest = url.substr(colon + 1);
  if (scheme == "mailto") {
    if (rest.empty()) return refused("it names no address");
  } else {
    if (!rest.starts_with("//")) return refused("it has no host");
    std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
      authority.remove_prefix(at + 1);
    // An empty authority, or one that is only a port such as ":80", has no host.
    if (authority.empty() || authority.front() == ':') return refused("it has no host");
  }
  std::string link = scheme + ":" + std::string(rest);

  // A deny match in any scope refuses the link, even when an earlier scope already allowed it;
  // allows from different scopes add up.
  bool allowed = false;
  for (const ScopeEntries* scope : scopes) {
    if (std::ranges::any_of(scope->deny, [&](const Json& e) { return matches_entry(e, link); }))
      return refused("the link scope denies it");
    allowed = allowed || std::ranges::any_of(scope->allow,
                                             [&](const Json& e) { return matches_entry(e, link); });
  }
  if (!allowed) return refused("no link scope allows it");
  return link;
}

}  // namespace host
