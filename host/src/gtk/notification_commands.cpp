// The notification plug-in over the desktop's notification service, spoken to directly on the
// session bus (org.freedesktop.Notifications). GNotification would need a registered, unique
// application with an installed desktop file before anything shows; this application is
// non-unique and may run uninstalled, and the service's own interface works the same everywhere.
// The calls run on the async runtime: they wait for the bus.
#include <gio/gio.h>

#include <fmt/format.h>

#include <memory>

#include "../common/options.hpp"
#include "command_support.hpp"
#include "plugin_groups.hpp"

namespace host::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr int kTimeoutMs = 5000;

struct BusError {
  GError* error = nullptr;
  ~BusError() { g_clear_error(&error); }
  std::string text() const { return error != nullptr ? error->message : "unknown error"; }
};

using Connection = std::unique_ptr<GDBusConnection, decltype(&g_object_unref)>;

std::expected<Connection, std::string> session_bus() {
  BusError e;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e.error);
  if (bus == nullptr) return std::unexpected("no session bus: " + e.text());
  return Connection(bus, g_object_unref);
}

// A method of the bus itself whose answer is (b) or (as).
GVariant* call_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* reply) {
  BusError e;
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, args,
                                     G_VARIANT_TYPE(reply), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs,
                                     nullptr, &e.error);
}

// Granted when a notification service runs on the session bus or the bus can start one.
bool service_available(GDBusConnection* bus) {
  if (GVariant* owned = call_bus(bus, "NameHasOwner", g_variant_new("(s)", kService), "(b)")) {
    gboolean has = FALSE;
    g_variant_get(owned, "(b)", &has);
    g_variant_unref(owned);
    if (has) return true;
  }
  GVariant* names = call_bus(bus, "ListActivatableNames", nullptr, "(as)");
  if (names == nullptr) return false;
  bool found = false;
  GVariantIter* iter = nullptr;
  const char* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  while (g_variant_iter_loop(iter, "&s", &name)) found = found || std::string_view(name) == kService;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

std::expected<bool, std::string> granted() {
  auto bus = session_bus();
  if (!bus) return std::unexpected(bus.error());
  return service_available(bus->get());
}

void is_permission_granted(CommandMessage& m, const PluginScopes&) {
  auto ok = granted();
  m.resolver.resolve(ok && *ok);
}

// There is nothing to ask on Linux: the state is the answer to a request as well.
void permission_state(CommandMessage& m, const PluginScopes&) {
  auto ok = granted();
  m.resolver.resolve(ok && *ok ? "granted" : "denied");
}

// {options: {title, body?, icon?}}
void notify(CommandMessage& m, const PluginScopes&) {
  auto options = Options::read(m, "options");
  if (!options) return m.resolver.reject(options.error());
  auto title = options->text("title");
  auto body = options->text("body");
  auto icon = options->text("icon");
  for (const auto* error : {title ? nullptr : &title.error(), body ? nullptr : &body.error(),
                            icon ? nullptr : &icon.error()})
    if (error != nullptr) return m.resolver.reject(*error);
  if (!*title) return m.resolver.reject(fmt::format("{}: a notification needs a title", m.name));

  auto bus = session_bus();
  if (!bus) return m.resolver.reject(fmt::format("{}: {}", m.name, bus.error()));
  if (!service_available(bus->get()))
    return m.resolver.reject(
        fmt::format("{}: no notification service on the session bus", m.name));
  App* app = app_of(m);
  const std::string app_name = app != nullptr ? app->context().identity.product_name : "";
  BusError e;
  GVariant* reply = g_dbus_connection_call_sync(
      bus->get(), kService, "/org/freedesktop/Notifications", kService, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u,
                    icon->value_or("").c_str(), (*title)->c_str(), body->value_or("").c_str(),
                    nullptr, nullptr, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &e.error);
  if (reply == nullptr)
    return m.resolver.reject(
        fmt::format("{}: the notification service refused it: {}", m.name, e.text()));
  g_variant_unref(reply);
  m.resolver.resolve(nullptr);
}

constexpr PluginCommand kNotification[] = {
    {"plugin:notification|is_permission_granted", is_permission_granted, PluginRuns::Task},
    {"plugin:notification|notify", notify, PluginRuns::Task},
    {"plugin:notification|permission_state", permission_state, PluginRuns::Task},
    {"plugin:notification|request_permission", permission_state, PluginRuns::Task},
    {"plugin:notification|show", notify, PluginRuns::Task},
};

}  // namespace

PluginGroup notification_plugin_commands() { return kNotification; }

}  // namespace host::gtk
