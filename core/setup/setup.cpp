#include "core/setup/setup.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/data_dir/database_check.hpp"
#include "core/data_dir/prefs.hpp"
#include "core/data_dir/state.hpp"
#include "core/lan/discovery.hpp"
#include "core/menu/app_menu.hpp"
#include "core/migration/durable_prefs.hpp"
#include "core/server/access.hpp"
#include "core/server/launch.hpp"
#include "core/server/scripts.hpp"
#include "core/setup/storage_location.hpp"
#include "core/support/console.hpp"
#include "core/support/durable_file.hpp"
#include "core/support/files.hpp"
#include "host/fatal.hpp"

namespace core {
namespace {

// What "prefs.json" says about the data directory: the override a migration left and whether
// that migration still waits for its outcome.
struct DataDirPrefs {
  std::string text;  // the file as read, rewritten from when a migration is closed
  std::optional<std::string> override_dir;
  bool migrate_pending = false;
};

DataDirPrefs read_data_dir_prefs(const std::filesystem::path& app_data_dir) {
  DataDirPrefs prefs;
  prefs.text = read_prefs_text(app_data_dir);
  const host::Json value = host::Json::parse(prefs.text, nullptr, false);
  if (value.is_discarded()) return prefs;
  prefs.override_dir = prefs_string(value, kDataDirOverrideKey);
  if (value.is_object()) {
    auto pending = value.find(std::string(kMigratePendingKey));
    prefs.migrate_pending = pending != value.end() && *pending == host::Json(true);
  }
  return prefs;
}

}  // namespace

void setup_app(host::AppHandle& app) {
  // The default captions; without a menu the framework's own stays, so an error is dropped.
  (void)install_app_menu(app, default_menu_labels());

  start_lan_discovery(app);  // before the data directory is touched

  auto app_data_dir = app.app_data_dir();
  if (!app_data_dir) host::fatal("Failed to resolve app data dir");
  // Made durable up to the root: the recording store flushes only below the data directory.
  (void)create_dirs_durably(*app_data_dir, "/");

  const std::string mode = resolve_storage_mode(*app_data_dir);
  const StorageLocation location = choose_storage_location(
      mode, *app_data_dir, kAppIdentifier, platform_icloud_container(kAppIdentifier));

  const DataDirPrefs prefs = read_data_dir_prefs(*app_data_dir);
  std::filesystem::path data_dir = location.base;
  bool override_failed = false;
  if (prefs.override_dir) {
    // A folder that does not hold a database would start the server on an empty store.
    if (verify_database_file(std::filesystem::path(*prefs.override_dir) / kDatabaseFileName)) {
      data_dir = *prefs.override_dir;
    } else {
      override_failed = true;
    }
  }

  if (prefs.migrate_pending) {
    app.state<MigrateResult>().set(override_failed ? "failed" : "success");
    const std::string text =
        override_failed
            ? update_prefs_text(prefs.text, {{kMigratePendingKey, host::Json(false)},
                                             {kDataDirOverrideKey, host::Json(nullptr)}})
            : update_prefs_text(prefs.text, {{kMigratePendingKey, host::Json(false)}});
    // Replaced whole, so that a crash here cannot leave a torn file that forgets the override.
    (void)replace_prefs_file(*app_data_dir, text);
  }

  (void)create_dirs_durably(data_dir, "/");
  app.state<EffectiveDataDir>().set(data_dir);

  auto launched = start_local_server(app, data_dir, location.kind);
  if (launched) {
    keep_launched_server(app, *launched);
    return;
  }
  print_stderr_line(fmt::format("[quorix-desktop] spawn sidecar failed: {}", launched.error()));
  if (auto window = app.find_window("main")) {
    window->eval_script(sidecar_failed_script(launched.error()));
  }
}

}  // namespace core
