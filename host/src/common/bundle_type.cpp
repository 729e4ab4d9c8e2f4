#include "bundle_type.hpp"

#include <fstream>

namespace host {

std::optional<std::string> bundle_type(const std::filesystem::path& executable,
                                       std::string_view package,
                                       const std::filesystem::path& dpkg_info,
                                       std::optional<std::string_view> appimage_env) {
  if (appimage_env && !appimage_env->empty()) return "appimage";
  if (package.empty() || executable.empty()) return std::nullopt;
  std::ifstream list(dpkg_info / (std::string(package) + ".list"));
  for (std::string line; std::getline(list, line);)
    if (line == executable.string()) return "deb";
  return std::nullopt;
}

}  // namespace host
