#pragma once
// How the running executable was installed, as the app group's bundle_type answers it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// "deb" when `dpkg_search` (what `dpkg-query --search EXECUTABLE` printed: lines of
// "package[, package...]: path") says that `package` owns the executable; "appimage" when the
// AppImage runtime started it (it sets APPIMAGE); else nullopt: a build tree or a plain
// `cmake --install` is no bundle.
std::optional<std::string> bundle_type(const std::filesystem::path& executable,
                                       std::string_view package, std::string_view dpkg_search,
                                       std::optional<std::string_view> appimage_env);

}  // namespace host
