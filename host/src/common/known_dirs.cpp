/*
 * Finds the home, download, application and temp folders from an environment lookup, so the fs
 * scope and the path plug-in can name them. download_dir reads XDG_DOWNLOAD_DIR from the user-dirs
 * file and refuses values that point at the home or root folder. known_dir maps folder names to
 * these lookups or to the app's folders.
 */
#include "known_dirs.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>

namespace host {
namespace {

std::expected<std::filesystem::path, std::string> home_dir(const EnvLookup& env) {
  // HOME must be absolute; a relative or missing value is an error, never the working folder.
  auto home = env("HOME");
  if (home && std::filesystem::path(*home).is_absolute()) return std::filesystem::path(*home);
  return std::unexpected("the home folder is unknown: HOME is not an absolute path");
}

// The value of `key` in a user-dirs file: `KEY="$HOME/rel"` or `KEY="/abs"`.
std::optional<std::filesystem::path> user_dirs_value(const std::filesystem::path& file,
                                                     std::string_view key,
                                                     const std::filesystem::path& home) {
  // A missing or unreadable file gives no lines, so the result is nullopt and the caller's default
  // applies.
  std::ifstream in(file);
  std::optional<std::filesystem::path> found;
  // Every matching line is read, so the last one wins.
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string_view value = std::string_view(line).substr(key.size() + 1);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // `XDG_DOWNLOAD_DIR="$HOME/Dl"` gives rest "/Dl", stripped to "Dl", so home/Dl; "$HOMEx" is
    // skipped, and "$HOME" or "$HOME/" gives home itself.
    if (value.starts_with("$HOME")) {
      std::string_view rest = value.substr(5);
      if (!rest.empty() && rest.front() != '/') continue;
      while (rest.starts_with('/')) rest.remove_prefix(1);
      found = rest.empty() ? home : home / rest;
    } else if (value.starts_with('/')) {
      found = std::filesystem::path(value);
    }
  }
  return found;
}

}  // namespace

std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::expected<std::filesystem::path, std::string> download_dir(const EnvLookup& env) {
  auto home = home_dir(env);
  if (!home) return std::unexpected(home.error());
  std::filesystem::path config = *home / ".config";
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
    config = *xdg;
  std::filesystem::path dir = user_dirs_value(config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR", *home)
                                  .value_or(*home / "Downloads");
  dir = dir.lexically_normal();
  // A trailing slash leaves an empty filename after normalising: "/home/u/Dl/" becomes
  // "/home/u/Dl", so the comparison below sees the real folder.
  if (dir.has_filename() == false && dir != dir.root_path()) dir = dir.parent_path();
  if (dir == home->lexically_normal() || dir == dir.root_path())
    return std::unexpected("the download folder is turned off in the user-dirs file");
  return dir;
}

std::expected<std::filesystem::path, std::string> known_dir(std::string_view name, AppHandle* app,
                                                            const EnvLookup& env) {
  if (name == "home") return home_dir(env);
  if (name == "download") return download_dir(env);
  if (name == "appData" || name == "appLocalData") {
    if (app == nullptr) return std::unexpected("no application");
    return app->app_data_dir();
  }
  if (name == "resource") {
    if (app == nullptr) return std::unexpected("no application");
    return app->resource_dir();
  }
  if (name == "temp") {
    auto tmp = env("TMPDIR");
    // A TMPDIR that is not absolute falls back to /tmp.
    return std::filesystem::path(tmp && std::filesystem::path(*tmp).is_absolute() ? *tmp : "/tmp");
  }
  return std::unexpected(fmt::format(
      "unknown folder `{}`: expected home, download, appData, appLocalData, resource or temp",
      name));
}

}  // namespace host
