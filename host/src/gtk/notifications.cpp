/*
 * Sends desktop notifications by calling the freedesktop notification service over the session
 * bus, and tracks which of them are still shown. bus() opens the connection once, under the mutex,
 * and subscribes to the service's signals at the same moment, so on_signal runs for every
 * NotificationClosed and ActionInvoked the service emits. show() reads the registered action types
 * and the shown table under the lock, drops the lock for the blocking Notify call, then records
 * the result keyed by the page's id. Signals prune that table, or turn a button click into an
 * event sent on the main thread to every window listening for it.
 */
#include "notifications.hpp"

#include <fmt/format.h>

#include "app.hpp"
#include "main_thread.hpp"

namespace host::gtk {
namespace {

// Serves as the bus name, the interface name and the signal sender filter all at once.
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Bounds every synchronous call made here, the bus's own queries included.
constexpr int kTimeoutMs = 5000;

// Owns a call's GError out-parameter so it is freed on every return path; text() has a fallback
// for when a call set no error.
struct BusError {
  GError* error = nullptr;
  ~BusError() { g_clear_error(&error); }
  std::string text() const { return error != nullptr ? error->message : "unknown error"; }
};

// A method of the bus itself whose answer is (b) or (as).
GVariant* call_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* reply) {
  // The error is freed on return, so callers see only a null reply and never the reason.
  BusError e;
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(reply),
                                     G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &e.error);
}

bool service_available(GDBusConnection* bus) {
  // A failed call, or a false answer, falls through to the activatable names, so a service the bus
  // can start on demand also counts as available.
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
  // "&s" borrows each string from the reply, so name is valid only inside this loop.
  while (g_variant_iter_loop(iter, "&s", &name))
    found = found || std::string_view(name) == kService;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

}  // namespace

Notifications::~Notifications() {
  // A null bus_ means bus() never succeeded, so no subscription was made and no reference is held.
  if (bus_ == nullptr) return;
  // The subscription carries this as its user data, so it is dropped before the connection is
  // released.
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_object_unref(bus_);
}

std::expected<GDBusConnection*, std::string> Notifications::bus() {
  std::lock_guard lock(mutex_);
  // After one success, later calls return the cached connection; after a failure bus_ stays null
  // and the next call tries again.
  if (bus_ != nullptr) return bus_;
  BusError e;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e.error);
  if (bus_ == nullptr) return std::unexpected("no session bus: " + e.text());
  // Subscribed off a thread-default context: the signals arrive on the main loop.
  subscription_ =
      g_dbus_connection_signal_subscribe(bus_, nullptr, kService, nullptr, kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  return bus_;
}

std::expected<bool, std::string> Notifications::available() {
  auto connection = bus();
  if (!connection) return std::unexpected(connection.error());
  // A failed bus query counts as unavailable here, not as an error.
  return service_available(*connection);
}

std::expected<std::int64_t, std::string> Notifications::show(const NotificationRequest& request) {
  auto connection = bus();
  if (!connection) return std::unexpected(connection.error());
  // Checked on every show, which costs one or two extra bus round trips.
  if (!service_available(*connection))
    return std::unexpected("no notification service on the session bus");
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  std::uint32_t replaces = 0;
  {
    std::lock_guard lock(mutex_);
    // An unknown type is rejected before anything is sent. Actions go into the array as id/title
    // pairs: {"ok","OK"} becomes ["ok","OK"].
    if (!request.action_type.empty()) {
      auto type = action_types_.find(request.action_type);
      if (type == action_types_.end())
        return std::unexpected(
            fmt::format("no action type `{}` was registered", request.action_type));
      for (const NotificationAction& action : type->second) {
        g_variant_builder_add(&actions, "s", action.id.c_str());
        g_variant_builder_add(&actions, "s", action.title.c_str());
      }
    }
    // A page id that is still shown passes its service id, so the service replaces that
    // notification in place; 0 asks for a new one.
    if (request.id)
      if (auto it = shown_.find(*request.id); it != shown_.end()) replaces = it->second.service_id;
  }
  const std::string app_name = app_.context().identity.product_name;
  BusError e;
  // -1 lets the service choose how long the notification stays up.
  GVariant* reply = g_dbus_connection_call_sync(
      *connection, kService, kPath, kService, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name.c_str(), replaces, request.icon.c_str(),
                    request.title.c_str(), request.body.c_str(), &actions, nullptr, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &e.error);
  if (reply == nullptr)
    return std::unexpected(fmt::format("the notification service refused it: {}", e.text()));
  std::uint32_t service_id = 0;
  g_variant_get(reply, "(u)", &service_id);
  g_variant_unref(reply);
  // With no page id the service's id becomes the key: Notify answers 17, so the entry is 17. A
  // page id of 3 is kept as 3, whatever the service answers.
  std::int64_t id = request.id.value_or(service_id);
  std::lock_guard lock(mutex_);
  // Overwrites an earlier entry under the same id, so a replaced notification keeps a single
  // entry.
  shown_[id] = Shown{service_id, request.title, request.body, request.action_type};
  return id;
}

std::expected<void, std::string> Notifications::close(const std::vector<std::int64_t>& ids) {
  auto connection = bus();
  if (!connection) return std::unexpected(connection.error());
  // Service ids are gathered under the lock; the blocking calls are made after it is released.
  std::vector<std::uint32_t> service_ids;
  {
    std::lock_guard lock(mutex_);
    for (std::int64_t id : ids) {
      auto it = shown_.find(id);
      if (it == shown_.end()) continue;
      service_ids.push_back(it->second.service_id);
      // Forgotten now, so the NotificationClosed signal that follows finds nothing left to erase.
      shown_.erase(it);
    }
  }
  for (std::uint32_t service_id : service_ids) {
    BusError e;
    GVariant* reply =
        g_dbus_connection_call_sync(*connection, kService, kPath, kService, "CloseNotification",
                                    g_variant_new("(u)", service_id), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &e.error);
    // The first refusal ends the loop and the remaining ids are not sent.
    if (reply == nullptr)
      return std::unexpected(
          fmt::format("the notification service did not close it: {}", e.text()));
    g_variant_unref(reply);
  }
  return {};
}

Json Notifications::active() {
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  // shown_ is a std::map, so the list comes out in ascending id order.
  for (const auto& [id, shown] : shown_)
    list.push_back(Json{{"body", shown.body}, {"id", id}, {"title", shown.title}});
  return list;
}

void Notifications::register_action_types(
    std::map<std::string, std::vector<NotificationAction>> types) {
  std::lock_guard lock(mutex_);
  // A type whose id is already registered has its actions replaced; other types are left
  // untouched.
  for (auto& [id, actions] : types) action_types_[id] = std::move(actions);
}

void Notifications::on_signal(GDBusConnection*, const char*, const char*, const char*,
                              const char* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<Notifications*>(data);
  std::string_view name = signal;
  // Each signal's parameter type is checked before it is read, so one of an unexpected shape is
  // ignored; the close reason goes unused.
  if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    self->closed(id);
  } else if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const char* action = nullptr;
    // The action string is borrowed from parameters and copied when it binds to action_invoked's
    // std::string.
    g_variant_get(parameters, "(u&s)", &id, &action);
    self->action_invoked(id, action);
  }
}

void Notifications::closed(std::uint32_t service_id) {
  std::lock_guard lock(mutex_);
  // Erases by the service's id, since the signal knows nothing of page ids.
  std::erase_if(shown_, [&](const auto& entry) { return entry.second.service_id == service_id; });
}

void Notifications::action_invoked(std::uint32_t service_id, const std::string& action) {
  Json payload;
  {
    std::lock_guard lock(mutex_);
    // The service broadcasts to everyone, so a click on another application's notification matches
    // no entry here.
    for (const auto& [id, shown] : shown_) {
      if (shown.service_id != service_id) continue;
      payload =
          Json{{"actionId", action},
               {"actionTypeId", shown.action_type},
               {"notification", Json{{"body", shown.body}, {"id", id}, {"title", shown.title}}}};
    }
  }
  if (payload.is_null()) return;  // another application's notification
  // The payload is captured by copy; the listening windows are looked up on the main thread when
  // the task runs.
  run_on_main([this, payload] {
    for (const std::string& label : app_.windows_listening(kNotificationActionEvent))
      app_.emit_to_window(label, kNotificationActionEvent, payload);
  });
}

}  // namespace host::gtk
