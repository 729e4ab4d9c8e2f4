/*
 * Resolves the per-user data folder from environment variables read through a passed-in reader,
 * and the shipped-resource folder from the executable's own location.
 */
#include "paths.hpp"

#include <cstdlib>
#include <system_error>

namespace host::gtk {

std::expected<std::filesystem::path, std::string> app_data_dir_from(std::string_view identifier,
                                                                    const EnvReader& env) {
  if (identifier.empty()) return std::unexpected("the application has no identifier");
  // Example: identifier "notes", XDG_DATA_HOME unset and HOME=/home/u gives
  // /home/u/.local/share/notes; a relative HOME also falls through to the error.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
    return std::filesystem::path(*xdg) / identifier;
  if (auto home = env("HOME"); home && std::filesystem::path(*home).is_absolute())
    return std::filesystem::path(*home) / ".local" / "share" / identifier;
  return std::unexpected(
      "could not resolve the application data directory: neither XDG_DATA_HOME nor HOME is an "
      "absolute path");
}

std::optional<std::string> read_process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::expected<std::filesystem::path, std::string> executable_dir() {
  std::error_code error;
  // Reads the /proc link to the running binary, so this works only where /proc exists; a failure
  // comes back as an error, not an exception.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("could not resolve the executable's path: " + error.message());
  return exe.parent_path();
}

std::filesystem::path resource_dir_for(const std::filesystem::path& exe_dir,
                                       std::string_view package) {
  // Example: exe_dir /usr/bin and package "notes" gives /usr/lib/notes if that is a directory; an
  // is_directory error counts as absent and falls back to exe_dir.
  if (exe_dir.filename() == "bin" && !package.empty()) {
    std::filesystem::path installed = exe_dir.parent_path() / "lib" / package;
    std::error_code error;
    if (std::filesystem::is_directory(installed, error)) return installed;
  }
  return exe_dir;
}

}  // namespace host::gtk
