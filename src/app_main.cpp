/*
 * Assembles the application: registers the core state types on a builder, adds the platform
 * services and the setup, menu-event and command hooks, and builds the configuration context
 * through build_context_on_config_thread. It then builds the application from that context and
 * runs its event loop. A failed build ends the process through host::fatal with the builder's
 * error text.
 */
#include "src/app_main.hpp"

#include <utility>

#include "config/context.hpp"
#include "core/data_dir/state.hpp"
#include "core/lan/peers.hpp"
#include "core/lifecycle/run_events.hpp"
#include "core/menu/menu_events.hpp"
#include "core/migration/state.hpp"
#include "core/recording/live.hpp"
#include "core/save_all/save_all.hpp"
#include "core/server/access.hpp"
#include "core/server/handle.hpp"
#include "core/setup/setup.hpp"
#include "frontend_assets.hpp"
#include "host/builder.hpp"
#include "host/fatal.hpp"
#include "src/config_thread.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "src/platform_services.hpp"

namespace app {

void app_main() {
  host::Builder builder;
  builder.manage<core::ServerHandle>()
      .manage<core::LanPeers>()
      .manage<core::MigrateResult>()
      .manage<core::EffectiveDataDir>()
      .manage<core::RunningMigration>()
      .manage<core::ServerAccess>()
      .manage<core::LiveRecording>()
      .manage<core::SaveAllRounds>();
  // Platform services go into the builder's state store before build, alongside the managed types.
  provide_platform_services(builder.state());

  builder.setup([](host::AppHandle& app) { core::setup_app(app); });
  builder.on_menu_event(core::handle_menu_event);

  host::AppContext context =
      build_context_on_config_thread([] { return config::build_app_context(frontend_assets()); });

  builder.invoke_handler(dispatch_command);

  // The builder is consumed here and is not used afterwards.
  auto application = std::move(builder).build(std::move(context));
  if (!application) host::fatal("error while building the application: " + application.error());
  (*application)->run(core::handle_run_event);
  std::unreachable();  // run ends the process; the virtual call hides that from the compiler
}

}  // namespace app
