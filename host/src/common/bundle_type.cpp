/*
 * Decides how the running executable was packaged, from values passed in. A non-empty AppImage
 * environment value means "appimage". Otherwise the result is "deb" when some line of the dpkg
 * search output names the exact executable path and lists the package among its owners. Any other
 * case gives no answer.
 */
#include "bundle_type.hpp"

namespace host {
namespace {

// True when the comma-separated package list names `package`.
bool lists(std::string_view packages, std::string_view package) {
  while (!packages.empty()) {
    std::size_t comma = packages.find(',');
    std::string_view name = packages.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name == package) return true;
    if (comma == std::string_view::npos) break;
    packages.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> bundle_type(const std::filesystem::path& executable,
                                       std::string_view package, std::string_view dpkg_search,
                                       std::optional<std::string_view> appimage_env) {
  if (appimage_env && !appimage_env->empty()) return "appimage";
  if (package.empty() || executable.empty()) return std::nullopt;
  const std::string path = executable.string();
  while (!dpkg_search.empty()) {
    std::size_t end = dpkg_search.find('\n');
    std::string_view line = dpkg_search.substr(0, end);
    // Diversions are reported as "diversion by ... from: path" lines: they name no owner.
    std::size_t colon = line.find(": ");
    // Lines read "owner1, owner2: /path"; the path must match exactly, and diversion lines are
    // skipped.
    if (colon != std::string_view::npos && line.substr(colon + 2) == path &&
        line.substr(0, 10) != "diversion " && lists(line.substr(0, colon), package))
      return "deb";
    if (end == std::string_view::npos) break;
    dpkg_search.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace host
