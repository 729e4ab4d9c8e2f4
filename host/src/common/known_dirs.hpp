#pragma once
// The folders that scopes and the path plug-in name: the download folder of the XDG user-dirs
// file, and the folders of the application.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/app.hpp"

namespace host {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's environment.
std::optional<std::string> process_env(std::string_view name);

// XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else $HOME/Downloads.
// A value that names the home folder itself means the folder is turned off: an error then, so
// that no scope ever grants the whole home folder.
std::expected<std::filesystem::path, std::string> download_dir(const EnvLookup& env);

// "home", "download", "appData", "appLocalData", "resource", "temp".
std::expected<std::filesystem::path, std::string> known_dir(std::string_view name, AppHandle* app,
                                                            const EnvLookup& env);

}  // namespace host
