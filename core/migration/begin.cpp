#include "core/migration/begin.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "core/data_dir/database_check.hpp"
#include "core/migration/nesting.hpp"
#include "core/migration/tree.hpp"
#include "core/migration/worker.hpp"
#include "core/save_all/save_all.hpp"
#include "core/server/child.hpp"
#include "core/support/thread.hpp"

namespace core {
namespace fs = std::filesystem;

namespace {

std::expected<void, std::string> check_request(const fs::path& old_dir, std::string_view new_dir,
                                               std::string_view mode) {
  if (mode != "auto" && mode != "repoint") {
    return std::unexpected(fmt::format("invalid mode: {}", mode));
  }
  if (new_dir.empty()) return std::unexpected("目标目录为空");
  const fs::path target{std::string(new_dir)};
  // The spelled check is what the user sees; the resolved one keeps a link or a relative path
  // from leading the copy into the folder it reads (or the removal of a failed copy out of it).
  if (paths_nest(old_dir, target) || resolved_paths_nest(old_dir, target)) {
    return std::unexpected("新目录不能与当前目录相同或互相嵌套");
  }
  if (mode == "auto") {
    if (!is_empty_dir(target)) {
      return std::unexpected(
          "目标目录必须为空:请选择一个新建的空文件夹,以免迁移失败时影响其中已有文件");
    }
  } else if (auto checked = verify_database_file(target / kDatabaseFileName); !checked) {
    return std::unexpected(fmt::format("新目录校验失败:{}", checked.error()));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> begin_data_dir_migration(
    host::AppHandle& app, ServerHandle& server, EffectiveDataDir& data_dir,
    RunningMigration& running, std::string_view new_dir, std::string_view mode) {
  fs::path old_dir = data_dir.path();
  if (auto accepted = check_request(old_dir, new_dir, mode); !accepted) return accepted;

  // One worker at a time: a second one would copy into the same places, and the running one's
  // rollback would start a server that nothing stops.
  if (!running.try_start()) return std::unexpected("数据目录迁移正在进行,请等待其完成后再试");
  // The pages store what they hold while the server still runs; then it stops and the worker
  // starts.
  save_all_then(app,
                [&server, job = MigrationJob{&app, &running, std::string(mode), std::move(old_dir),
                                             fs::path(std::string(new_dir)), "sqlite"}]() {
                  if (auto child = server.take()) kill_and_reap_child(*child);
                  spawn_thread([job]() mutable { run_data_dir_migration(std::move(job)); });
                });
  return {};
}

}  // namespace core
