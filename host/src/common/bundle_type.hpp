#pragma once
// How the running executable was installed, as the app group's bundle_type answers it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// "deb" when dpkg's file list of `package` (in `dpkg_info`, normally /var/lib/dpkg/info) names the
// executable; "appimage" when the AppImage runtime started it (it sets APPIMAGE); else nullopt:
// a build tree or a plain `cmake --install` is no bundle.
std::optional<std::string> bundle_type(const std::filesystem::path& executable,
                                       std::string_view package,
                                       const std::filesystem::path& dpkg_info,
                                       std::optional<std::string_view> appimage_env);

}  // namespace host
