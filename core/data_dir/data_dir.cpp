/*
 * Implements the data-directory commands over the host's application handle. Each call asks the
 * handle for the application data directory afresh, and the setter merges one member into
 * "prefs.json" there. Reads of the directory in use go through the registered EffectiveDataDir,
 * whose mutex lets any thread call them.
 */
#include "core/data_dir/data_dir.hpp"

#include <fmt/format.h>

#include "core/data_dir/prefs.hpp"
#include "core/support/files.hpp"
#include "core/support/utf8.hpp"

namespace core {

std::string app_data_dir_text(host::AppHandle& app) {
  auto dir = app.app_data_dir();
  return dir ? path_display_text(*dir) : std::string();
}

std::string current_storage_mode(host::AppHandle& app) {
  auto dir = app.app_data_dir();
  return resolve_storage_mode(dir ? *dir : std::filesystem::path("."));
}

std::expected<std::string, std::string> set_storage_mode_pref(host::AppHandle& app,
                                                              std::string_view mode) {
  // The mode is checked before the directory is looked up, so an invalid mode fails even where no
  // data directory resolves.
  if (mode != "local" && mode != "icloud") {
    return std::unexpected(fmt::format("invalid mode: {}", mode));
  }
  auto dir = app.app_data_dir();
  if (!dir) return std::unexpected(fmt::format("app_data_dir: {}", dir.error()));
  (void)create_dir_all(*dir);  // a failure shows up as the write error below
  const std::string text =
      update_prefs_text(read_prefs_text(*dir), {{kStorageModeKey, host::Json(std::string(mode))}});
  if (auto error = write_whole_file(PrefsFile::in(*dir), text)) {
    return std::unexpected(fmt::format("write prefs: {}", error.message()));
  }
  // Only the file changes here: current_storage_mode will report the new mode unless
  // QUORIX_STORAGE_MODE is set, since the environment is read first.
  return fmt::format("storage_mode set to {}, restart app to apply", mode);
}

std::string current_data_dir_text(const EffectiveDataDir& data_dir) {
  return path_display_text(data_dir.path());
}

std::filesystem::path effective_data_dir(host::AppHandle& app) {
  return app.state<EffectiveDataDir>().path();
}

}  // namespace core
