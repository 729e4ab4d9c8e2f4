/*
 * Assembles the host AppContext for the desktop app: identity, one main window, the dev server
 * URL, bundle icons, assets, the default window icon, single-instance mode and the capability
 * table. The version and the dev URL are text constants parsed through parse_semver and parse_url.
 * A malformed constant, or a window pattern that fails to compile, makes build_app_context return
 * an error message instead of a context.
 */
#include "config/context.hpp"

#include <fmt/format.h>

#include <charconv>

#include "config/capability.hpp"
#include "config/icon.hpp"

namespace config {
namespace {

constexpr std::string_view kDevUrl = "http://localhost:5173/";

// Accepts only plain decimal digits without a leading zero: "0" passes, "01", "" and "+1" fail,
// and a value past uint64 fails through from_chars. whole is used only in the message.
std::expected<std::uint64_t, std::string> parse_number(std::string_view part,
                                                       std::string_view whole) {
  std::uint64_t value = 0;
  bool leading_zero = part.size() > 1 && part.front() == '0';
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || leading_zero || ec != std::errc{} || end != part.data() + part.size())
    return std::unexpected(fmt::format("invalid version `{}`", whole));
  return value;
}

}  // namespace

// Build metadata is cut after the first '+', then the pre-release after the first '-' of what
// remains. "1.2.3-rc.1+abc" gives build "abc", pre-release "rc.1" and core "1.2.3".
std::expected<host::SemVer, std::string> parse_semver(std::string_view text) {
  host::SemVer v;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
  }
  auto first = core.find('.');
  auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos)
    return std::unexpected(fmt::format("invalid version `{}`", text));
  auto major = parse_number(core.substr(0, first), text);
  auto minor = parse_number(core.substr(first + 1, second - first - 1), text);
  auto patch = parse_number(core.substr(second + 1), text);
  // Errors are reported in the order major, minor, patch, and v is only filled once all three
  // parsed.
  if (!major) return std::unexpected(major.error());
  if (!minor) return std::unexpected(minor.error());
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::expected<host::Url, std::string> parse_url(std::string_view text) {
  host::Url url;
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0)
    return std::unexpected(fmt::format("invalid URL `{}`", text));
  url.scheme = std::string(text.substr(0, scheme_end));
  std::string_view rest = text.substr(scheme_end + 3);
  auto path_start = rest.find('/');
  std::string_view authority = rest.substr(0, path_start);
  url.path = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
  // The port is taken after the last colon of the authority and must be all digits that fit
  // url.port.
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), url.port);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size())
      return std::unexpected(fmt::format("invalid URL `{}`", text));
    authority = authority.substr(0, colon);
  } else if (url.scheme == "http") {
    url.port = 80;
  }
  if (authority.empty()) return std::unexpected(fmt::format("invalid URL `{}`", text));
  url.host = std::string(authority);
  return url;
}

std::expected<host::AppContext, std::string> build_app_context(
    std::shared_ptr<const host::AssetTable> assets) {
  host::AppContext context;
  context.identity.product_name = std::string(kProductName);
  context.identity.version = std::string(kVersion);
  context.identity.identifier = std::string(kIdentifier);

  host::WindowConfig main;
  main.label = std::string(kMainWindowLabel);
  main.url = "index.html";
  main.title = std::string(kProductName);
  main.width = 1280;
  main.height = 800;
  main.min_width = 880;
  main.min_height = 560;
  main.center = true;
  main.file_drop = false;  // drops reach the page as ordinary drag-and-drop events
  context.windows.push_back(std::move(main));

  auto dev_url = parse_url(kDevUrl);
  if (!dev_url) return std::unexpected(dev_url.error());
  context.dev_url = std::move(*dev_url);

  context.frontend_dist = "../dist";
  context.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.png", "icons/icon.ico"};
  context.assets = std::move(assets);

  // The same kVersion string fills identity.version, so a version that cannot be parsed fails the
  // whole context.
  auto version = parse_semver(kVersion);
  if (!version) return std::unexpected(version.error());
  context.identity.package_version = std::move(*version);
  context.identity.package_name = std::string(kProductName);
  context.identity.authors = std::string(kProductName);
  context.identity.description = "Quorix Desktop";
  context.identity.crate_name = "quorix-desktop";

  const auto& icon = default_window_icon();
  // The icon is square, kIconSize on both sides.
  context.default_window_icon = host::Icon{icon, kIconSize, kIconSize};
  context.content_security_policy = std::nullopt;
  context.single_instance = true;

  // This fails only when a window pattern does not compile.
  auto capability = build_capability();
  if (!capability) return std::unexpected(capability.error());
  context.capability = std::move(*capability);
  return context;
}

}  // namespace config
