/*
 * Decides whether a caller may run a command key under a capability, and reduces URLs to their
 * origins. The constructor indexes each key's grant list and its denial into entries_, holding
 * pointers to the grant lists, so those lists must stay in place while the check is in use. check
 * tries every grant in turn and collects the scopes of those that admit the caller.
 */
#include "permissions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace host {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

PermissionCheck::PermissionCheck(const Capability& capability, std::string own_origin)
    : capability_(capability), own_origin_(std::move(own_origin)) {
  entries_.reserve(capability.grants.size() + capability.denied.size());
  // A key that is only denied gets an entry with no grants, and check reports it as not granted.
  for (const auto& [key, grants] : capability.grants) entries_[key].grants = &grants;
  for (const std::string& key : capability.denied) entries_[key].denied = true;
}

std::expected<Granted, std::string> PermissionCheck::check(std::string_view key,
                                                           const Caller& caller) const {
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.grants == nullptr)
    return std::unexpected(
        fmt::format("{} not allowed: the command is not granted to any window", key));
  // A denial wins over any grant.
  if (it->second.denied)
    return std::unexpected(fmt::format("{} not allowed: the command is denied", key));

  // Every grant is looked at: each one that lets this caller in may add its scope.
  Granted granted;
  bool window_matches = false;
  bool passed = false;
  for (const Grant& grant : *it->second.grants) {
    if (!std::ranges::any_of(grant.windows, [&](const Glob& pattern) {
          return pattern.matches(caller.window_label);
        }))
      continue;
    window_matches = true;
    // A grant that names the window but is limited to the own origin marks the window as matched
    // without letting the call pass; that choice picks the second error text below.
    if (grant.own_origin_only && caller.origin != own_origin_) continue;
    passed = true;
    if (!grant.scope) continue;
    auto scope = capability_.command_scopes.find(*grant.scope);
    // A scope name missing from command_scopes adds nothing.
    if (scope != capability_.command_scopes.end()) granted.command_scopes.push_back(&scope->second);
  }
  if (passed) return granted;
  if (!window_matches)
    return std::unexpected(fmt::format(
        "{} not allowed on window \"{}\": no grant names this window", key, caller.window_label));
  return std::unexpected(
      fmt::format("{} not allowed from {}: only the application's own pages ({}) may call it", key,
                  caller.origin, own_origin_));
}

std::string origin_of_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return "null";
  std::string scheme = lower(url.substr(0, colon));
  if (!std::ranges::all_of(
          scheme,
          [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }) ||
      !std::isalpha(static_cast<unsigned char>(scheme[0])))
    return "null";
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return "null";
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Credentials are not part of an origin.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return "null";
  return scheme + "://" + lower(authority);
}

}  // namespace host
