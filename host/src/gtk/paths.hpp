#pragma once
// Where the application keeps its per-user data and where its shipped resources lie.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host::gtk {

// Reads one variable of the environment; nullopt when it is absent.
using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;

// $XDG_DATA_HOME/<identifier>, else $HOME/.local/share/<identifier>. A relative XDG_DATA_HOME is
// ignored, as the XDG base-directory rules ask.
std::expected<std::filesystem::path, std::string> app_data_dir_from(std::string_view identifier,
                                                                    const EnvReader& env);
std::optional<std::string> read_process_env(std::string_view name);

// The folder that holds the running executable (symbolic links resolved).
std::expected<std::filesystem::path, std::string> executable_dir();

// Where the shipped resources lie for an executable in `exe_dir`: installed as <prefix>/bin/<exe>
// they are in <prefix>/lib/<package>; in a build tree they sit beside the executable.
std::filesystem::path resource_dir_for(const std::filesystem::path& exe_dir,
                                       std::string_view package);

}  // namespace host::gtk
