#pragma once
// Which links the shell plug-in may hand to the desktop: http, https and mailto only, nothing
// before the scheme, no white space or control characters, and allowed by the grant's link scope.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "host/capability.hpp"

namespace host {

// The link as it will be opened (scheme in lower case), or why it is refused.
std::expected<std::string, std::string> checked_link(
    std::string_view url, const std::vector<const ScopeEntries*>& scopes);

}  // namespace host
