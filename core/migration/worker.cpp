#include "core/migration/worker.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <system_error>

#include "core/data_dir/database_check.hpp"
#include "core/data_dir/prefs.hpp"
#include "core/migration/durable_prefs.hpp"
#include "core/migration/events.hpp"
#include "core/migration/tree.hpp"
#include "core/server/access.hpp"
#include "core/server/launch.hpp"
#include "core/server/secrets.hpp"
#include "core/support/utf8.hpp"

namespace core {
namespace fs = std::filesystem;

namespace {

// The server runs on the old folder again; a launch that fails is not reported.
void restart_server_on_old_folder(const MigrationJob& job) {
  auto launched = start_local_server(*job.app, job.old_dir, job.kind);
  if (launched) keep_launched_server(*job.app, *launched);
}

void remove_partial_copy(const fs::path& new_dir) {
  std::error_code ignored;
  fs::remove_all(new_dir, ignored);
}

// Ends the worker without a switch: the running mark is cleared before the page hears of the
// failure, so that it may try again at once.
void give_up(const MigrationJob& job, const std::string& text, bool restart_server) {
  if (restart_server) restart_server_on_old_folder(job);
  job.running->finish();
  emit_migrate_error(*job.app, text);
}

// Copies and checks the data; gives the event text of a failure. Nothing below the old folder is
// written, and the copy is on disk before the preferences may name it.
std::expected<void, std::string> copy_data(const MigrationJob& job, const fs::path& app_data_dir) {
  host::AppHandle& app = *job.app;
  const std::uint64_t total = tree_size_bytes(job.old_dir);
  std::uint64_t copied = 0;
  auto copy = copy_tree(job.old_dir, job.new_dir, copied,
                        [&](std::uint64_t so_far) { emit_migrate_progress(app, so_far, total); });
  if (!copy) return std::unexpected(fmt::format("复制失败:{}", copy.error()));
  if (auto checked = verify_database_file(job.new_dir / kDatabaseFileName); !checked) {
    return std::unexpected(fmt::format("复制后校验失败:{}", checked.error()));
  }
  (void)copy_secrets_file(app_data_dir, job.new_dir);
  if (auto flushed = flush_file_system(job.new_dir); !flushed) {
    return std::unexpected(fmt::format("复制失败:{}", flushed.error()));
  }
  return {};
}

}  // namespace

std::expected<SecretsCopy, std::string> copy_secrets_file(const fs::path& app_data_dir,
                                                          const fs::path& new_dir) {
  const fs::path source = SecretsFile::in(app_data_dir);
  std::error_code error;
  if (!fs::exists(fs::symlink_status(source, error))) return SecretsCopy::not_present;
  auto copied = copy_regular_file(source, SecretsFile::in(new_dir));
  if (!copied) return std::unexpected(copied.error());
  return SecretsCopy::copied;
}

void run_data_dir_migration(MigrationJob job) {
  host::AppHandle& app = *job.app;
  const auto app_data_dir = app.app_data_dir();
  if (!app_data_dir) {
    // The server's launch needs the same folder, so it stays stopped.
    give_up(job, fmt::format("app_data_dir: {}", app_data_dir.error()), false);
    return;
  }
  if (job.mode == "auto") {
    if (auto copied = copy_data(job, *app_data_dir); !copied) {
      remove_partial_copy(job.new_dir);
      give_up(job, copied.error(), true);
      return;
    }
  }
  const std::string text =
      update_prefs_text(read_prefs_text(*app_data_dir),
                        {{kDataDirOverrideKey, host::Json(utf8_lossy(job.new_dir.native()))},
                         {kMigratePendingKey, host::Json(true)}});
  if (auto written = replace_prefs_file(*app_data_dir, text); !written) {
    // An auto copy is whole and stays where it is.
    give_up(job, fmt::format("写 prefs 失败:{}", written.error()), true);
    return;
  }
  app.restart();
}

}  // namespace core
