// Commands of the data directory, the preferences and the local server.
#include <fmt/format.h>

#include "core/data_dir/data_dir.hpp"
#include "core/data_dir/state.hpp"
#include "core/lan/discovery.hpp"
#include "core/migration/begin.hpp"
#include "core/server/access.hpp"
#include "core/server/handle.hpp"
#include "core/server/port.hpp"
#include "src/commands/answer.hpp"
#include "src/commands/commands.hpp"

namespace app {

// Takes no arguments and reads no registered state; the answer is the text
// `core::app_data_dir_text` builds from the application handle.
void run_app_data_dir(host::CommandMessage& m) {
  m.resolver.resolve(core::app_data_dir_text(*m.app));
}

void run_get_server_port(host::CommandMessage& m) {
  // The answer comes from the preferred-port setting, but the command still requires the server
  // handle to be registered and rejects when it is not.
  auto server = host::read_state_arg<core::ServerHandle>(m);
  if (rejected(m, server)) return;
  m.resolver.resolve(core::preferred_server_port());
}

// The page's way to this launch's local server in every window: its address and secret.
void run_get_server_access(host::CommandMessage& m) {
  auto access = host::read_state_arg<core::ServerAccess>(m);
  if (rejected(m, access)) return;
  answer(m, (*access)->answer());
}

void run_get_storage_mode(host::CommandMessage& m) {
  m.resolver.resolve(core::current_storage_mode(*m.app));
}

// Only a string is checked here; whether the mode's text is acceptable is decided by
// `set_storage_mode_pref`, and `answer` turns its result into the reply.
void run_set_storage_mode(host::CommandMessage& m) {
  auto mode = host::read_string_arg(m, "mode");
  if (rejected(m, mode)) return;
  answer(m, core::set_storage_mode_pref(*m.app, *mode));
}

// Five inputs are read in this order, and the first that fails rejects the call before any
// migration begins: server handle, effective data directory, the "newDir" path, the "mode" string,
// and the running-migration state.
void run_migrate_data_dir(host::CommandMessage& m) {
  auto server = host::read_state_arg<core::ServerHandle>(m);
  if (rejected(m, server)) return;
  auto data_dir = host::read_state_arg<core::EffectiveDataDir>(m);
  if (rejected(m, data_dir)) return;
  auto new_dir = host::read_path_arg(m, "newDir");
  if (rejected(m, new_dir)) return;
  auto mode = host::read_string_arg(m, "mode");
  if (rejected(m, mode)) return;
  auto running = host::read_state_arg<core::RunningMigration>(m);
  if (rejected(m, running)) return;
  // Each state argument is dereferenced twice, once for the read's result and once for the
  // registered object, because the migration works on the objects themselves.
  answer(m,
         core::begin_data_dir_migration(*m.app, **server, **data_dir, **running, *new_dir, *mode));
}

void run_get_current_data_dir(host::CommandMessage& m) {
  auto data_dir = host::read_state_arg<core::EffectiveDataDir>(m);
  if (rejected(m, data_dir)) return;
  m.resolver.resolve(core::current_data_dir_text(**data_dir));
}

void run_discover_lan_servers(host::CommandMessage& m) {
  auto peers = host::read_state_arg<core::LanPeers>(m);
  if (rejected(m, peers)) return;
  m.resolver.resolve(core::lan_servers_answer(**peers));
}

void run_take_migrate_result(host::CommandMessage& m) {
  // `take()` hands over the stored result. If it has none, the answer is JSON null instead of a
  // rejection, so the page can keep asking until a result appears.
  auto result = host::read_state_arg<core::MigrateResult>(m);
  if (rejected(m, result)) return;
  auto taken = (*result)->take();
  m.resolver.resolve(taken ? host::Json(*taken) : host::Json(nullptr));
}

}  // namespace app
