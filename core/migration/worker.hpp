#pragma once
// The migration's worker thread: copy and check (auto), key file, preferences, restart; and the
// rollback when something fails before the preferences name the new folder.
#include <expected>
#include <filesystem>
#include <string>

#include "core/migration/state.hpp"
#include "host/app.hpp"

namespace core {

struct MigrationJob {
  host::AppHandle* app = nullptr;
  RunningMigration* running = nullptr;  // cleared when the worker gives up
  std::string mode;                     // "auto" or "repoint"
  std::filesystem::path old_dir;
  std::filesystem::path new_dir;
  std::string kind = "sqlite";  // the storage kind of a server restarted on the old folder
};

// The whole life of the worker. Ends in a restart of the application, or in `migrate-error`
// with the server running on the old folder again (unless the application data directory could
// not be resolved).
void run_data_dir_migration(MigrationJob job);

enum class SecretsCopy { copied, not_present };

// Copies "secrets.json" of the application data directory into the new folder when it exists.
std::expected<SecretsCopy, std::string> copy_secrets_file(const std::filesystem::path& app_data_dir,
                                                          const std::filesystem::path& new_dir);

}  // namespace core
