// The app group: who the application is (its build-time identity, the framework's version, how
// it was installed), and the page's listeners to application events.
#include <fmt/format.h>
#include <glib.h>

#include <filesystem>
#include <system_error>

#include "../common/bundle_type.hpp"
#include "command_support.hpp"
#include "events.hpp"
#include "paths.hpp"
#include "plugin_groups.hpp"

namespace host::gtk {
namespace {

// What dpkg's own query tool says of the file; empty where dpkg is absent or knows no owner.
// (Asking it rather than reading dpkg's database keeps us off its private format.)
std::string dpkg_owner_of(const std::filesystem::path& file) {
  const std::string path = file.string();
  const char* argv[] = {"dpkg-query", "--search", path.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  std::string answer;
  if (g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, &out, nullptr, &status, nullptr) &&
      g_spawn_check_wait_status(status, nullptr) && out != nullptr)
    answer = out;
  g_free(out);
  return answer;
}

template <std::string Identity::*Field>
void identity_text(CommandMessage& m, const PluginScopes&) {
  App* app = app_of(m);
  if (app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  m.resolver.resolve(app->context().identity.*Field);
}

// The framework is built and released with the application it carries.
void host_version(CommandMessage& m, const PluginScopes&) {
  m.resolver.resolve(QUORIX_HOST_VERSION);
}

void supports_multiple_windows(CommandMessage& m, const PluginScopes&) { m.resolver.resolve(true); }

void get_bundle_type(CommandMessage& m, const PluginScopes&) {
  App* app = app_of(m);
  if (app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  auto appimage = read_process_env("APPIMAGE");
  auto type = bundle_type(error ? std::filesystem::path() : exe, app->context().identity.crate_name,
                          error ? std::string() : dpkg_owner_of(exe),
                          appimage ? std::optional<std::string_view>(*appimage) : std::nullopt);
  m.resolver.resolve(type ? Json(*type) : Json(nullptr));
}

// {event, handler}: as event|listen, for the application's own events. On Linux the application
// sends none of the mobile platforms' events (a back button, for one), so such a listener is
// recorded and never called.
void register_listener(CommandMessage& m, const PluginScopes&) {
  App* app = app_of(m);
  if (app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  auto event = read_string_arg(m, "event");
  if (!event) return m.resolver.reject(event.error());
  if (!is_valid_event_name(*event))
    return m.resolver.reject(fmt::format("{}: invalid event name `{}`", m.name, *event));
  auto handler = read_u64_arg(m, "handler");
  if (!handler) return m.resolver.reject(handler.error());
  app->page_listeners().listen(m.window_label, "app:" + *event, *handler);
  m.resolver.resolve(*handler);
}

// {event, handler}
void remove_listener(CommandMessage& m, const PluginScopes&) {
  App* app = app_of(m);
  if (app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  auto event = read_string_arg(m, "event");
  if (!event) return m.resolver.reject(event.error());
  auto handler = read_u64_arg(m, "handler");
  if (!handler) return m.resolver.reject(handler.error());
  if (!app->page_listeners().unlisten(m.window_label, "app:" + *event, *handler))
    return m.resolver.reject(
        fmt::format("{}: this window has no listener {} for `{}`", m.name, *handler, *event));
  m.resolver.resolve(nullptr);
}

constexpr PluginCommand kApp[] = {
    {"plugin:app|bundle_type", get_bundle_type},
    {"plugin:app|host_version", host_version},
    {"plugin:app|identifier", identity_text<&Identity::identifier>},
    {"plugin:app|name", identity_text<&Identity::product_name>},
    {"plugin:app|register_listener", register_listener},
    {"plugin:app|remove_listener", remove_listener},
    {"plugin:app|supports_multiple_windows", supports_multiple_windows},
    {"plugin:app|version", identity_text<&Identity::version>},
};

}  // namespace

PluginGroup app_plugin_commands() { return kApp; }

}  // namespace host::gtk
