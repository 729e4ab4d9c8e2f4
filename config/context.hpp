#pragma once
// The build-time application context: identity, window "main", the front end and the icon.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "host/context.hpp"

namespace config {

inline constexpr std::string_view kProductName = "Quorix";
inline constexpr std::string_view kVersion = "4.0.6";
inline constexpr std::string_view kIdentifier = "com.quorix.desktop";
inline constexpr std::string_view kMainWindowLabel = "main";

// Builds the context once, on the configuration thread. Fails only if one of the fixed texts
// (development address, version) does not parse.
std::expected<host::AppContext, std::string> build_app_context(
    std::shared_ptr<const host::AssetTable> assets);

// Parsers of the fixed texts, exposed for tests.
std::expected<host::SemVer, std::string> parse_semver(std::string_view text);
std::expected<host::Url, std::string> parse_url(std::string_view text);

}  // namespace config
