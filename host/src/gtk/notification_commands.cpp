// The notification plug-in over the desktop's notification service (see notifications.hpp). The
// calls run on the async runtime: they wait for the bus.
#include <fmt/format.h>

#include "../common/options.hpp"
#include "command_support.hpp"
#include "notifications.hpp"
#include "plugin_groups.hpp"

namespace host::gtk {
namespace {

// Prefixes the command's name, so every rejection tells which notification command failed.
std::string failed(const CommandMessage& m, std::string_view detail) {
  return fmt::format("{}: {}", m.name, detail);
}

// Null when the message reaches no application; with_notifications rejects with "no application"
// then.
Notifications* notifications_of(const CommandMessage& m) {
  App* app = app_of(m);
  return app != nullptr ? &app->notifications() : nullptr;
}

// Reads the message's notifications, then runs Body with them.
template <void (*Body)(CommandMessage&, Notifications&)>
void with_notifications(CommandMessage& m, const PluginScopes&) {
  // Every handler in the table except no_channels runs through this check first.
  Notifications* notifications = notifications_of(m);
  if (notifications == nullptr) return m.resolver.reject(failed(m, "no application"));
  Body(m, *notifications);
}

// An error while asking the service counts as not granted, the same as an answer of false.
bool granted(Notifications& n) {
  auto ok = n.available();
  return ok && *ok;
}

void is_permission_granted(CommandMessage& m, Notifications& n) { m.resolver.resolve(granted(n)); }

// There is nothing to ask on Linux: the state is the answer to a request as well.
void permission_state(CommandMessage& m, Notifications& n) {
  m.resolver.resolve(granted(n) ? "granted" : "denied");
}

// Only display permission is reported, from the same test as the other permission commands.
void check_permissions(CommandMessage& m, Notifications& n) {
  m.resolver.resolve(Json{{"display", granted(n) ? "granted" : "denied"}});
}

// {title, body?, icon?, id?, actionTypeId?}; a schedule has no place on Linux.
std::expected<NotificationRequest, std::string> read_request(const CommandMessage& m,
                                                             const Options& options) {
  // All four are read before any is checked; the first error, in the order title, body, icon,
  // actionTypeId, is the one reported.
  auto title = options.text("title");
  auto body = options.text("body");
  auto icon = options.text("icon");
  auto action_type = options.text("actionTypeId");
  for (const auto* error :
       {title ? nullptr : &title.error(), body ? nullptr : &body.error(),
        icon ? nullptr : &icon.error(), action_type ? nullptr : &action_type.error()})
    if (error != nullptr) return std::unexpected(*error);
  // Present and readable is not enough: a missing title is refused.
  if (!*title) return std::unexpected(failed(m, "a notification needs a title"));
  // Any non-null schedule is refused rather than ignored.
  if (!options.raw("schedule").is_null())
    return std::unexpected(failed(m,
                                  "a schedule is not available on Linux: the desktop's "
                                  "notification service shows notifications at once"));
  // The id starts empty and is set below only when the page gives one; missing texts become empty
  // strings.
  NotificationRequest request{std::nullopt, **title, body->value_or(""), icon->value_or(""),
                              action_type->value_or("")};
  const Json& id = options.raw("id");
  if (!id.is_null()) {
    // A fractional or text id is refused instead of being rounded or parsed.
    if (!id.is_number_integer()) return std::unexpected(failed(m, "`id` must be a whole number"));
    request.id = id.get<std::int64_t>();
  }
  return request;
}

// Every request is read before any is shown: a batch with a bad one shows none.
void send(CommandMessage& m, Notifications& n, const std::vector<Options>& all) {
  std::vector<NotificationRequest> requests;
  for (const Options& options : all) {
    auto request = read_request(m, options);
    if (!request) return m.resolver.reject(request.error());
    requests.push_back(std::move(*request));
  }
  // Shown in order; a failure stops the rest, though the ones before it are already shown.
  for (const NotificationRequest& request : requests) {
    auto shown = n.show(request);
    if (!shown) return m.resolver.reject(failed(m, shown.error()));
  }
  m.resolver.resolve(nullptr);
}

// {options: {...}}
void notify(CommandMessage& m, Notifications& n) {
  // A single notification goes through the same path as a batch of one.
  auto options = Options::read(m, "options");
  if (!options) return m.resolver.reject(options.error());
  send(m, n, {*options});
}

// {notifications: [{...}]}
void batch(CommandMessage& m, Notifications& n) {
  auto all = Options::read_list(m, "notifications");
  if (!all) return m.resolver.reject(all.error());
  send(m, n, *all);
}

// {notifications: [id] or [{id}]}
std::expected<std::vector<std::int64_t>, std::string> ids_arg(const CommandMessage& m) {
  // Each entry may be a bare integer id or an object holding one.
  auto list = read_json_arg(m, "notifications");
  if (!list) return std::unexpected(list.error());
  if (!list->is_array()) return std::unexpected(failed(m, "`notifications` must be a list"));
  std::vector<std::int64_t> ids;
  for (const Json& item : *list) {
    // An object without `id` falls back to the object itself, which then fails the integer test.
    const Json& id = item.is_object() && item.contains("id") ? item["id"] : item;
    if (!id.is_number_integer())
      return std::unexpected(failed(m, "each notification is an id or {id}"));
    ids.push_back(id.get<std::int64_t>());
  }
  return ids;
}

// Nothing waits to be shown on Linux, so cancelling closes what is shown.
void remove(CommandMessage& m, Notifications& n) {
  auto ids = ids_arg(m);
  if (!ids) return m.resolver.reject(ids.error());
  // All the ids go to the service in one call.
  auto closed = n.close(*ids);
  if (!closed) return m.resolver.reject(failed(m, closed.error()));
  m.resolver.resolve(nullptr);
}

// Answers whatever the service reports as showing; this call has no PluginRuns::Task mark in the
// table.
void get_active(CommandMessage& m, Notifications& n) { m.resolver.resolve(n.active()); }

// Notifications waiting for their time: the desktop keeps no schedule, so there are none.
void get_pending(CommandMessage& m, Notifications&) { m.resolver.resolve(Json::array()); }

// {types: [{id, actions: [{id, title}]}]}
void register_action_types(CommandMessage& m, Notifications& n) {
  auto types = read_json_arg(m, "types");
  if (!types) return m.resolver.reject(types.error());
  // True only for an object whose member is a string.
  auto text = [](const Json& o, const char* key) {
    return o.is_object() && o.contains(key) && o[key].is_string();
  };
  // Keyed by type id: a type listed twice adds its actions to the same entry instead of replacing
  // it.
  std::map<std::string, std::vector<NotificationAction>> read;
  if (!types->is_array()) return m.resolver.reject(failed(m, "`types` must be a list"));
  for (const Json& type : *types) {
    if (!text(type, "id") || !type.contains("actions") || !type["actions"].is_array())
      return m.resolver.reject(failed(m, "an action type is {id, actions: [{id, title}]}"));
    std::vector<NotificationAction>& actions = read[type["id"].get<std::string>()];
    for (const Json& action : type["actions"]) {
      if (!text(action, "id") || !text(action, "title"))
        return m.resolver.reject(failed(m, "an action is {id, title}"));
      actions.push_back({action["id"].get<std::string>(), action["title"].get<std::string>()});
    }
  }
  // Registered only after every type and action passed, so a bad entry registers nothing.
  n.register_action_types(std::move(read));
  m.resolver.resolve(nullptr);
}

// {event: "actionPerformed", handler}: the page's bridge handler for the event
// "notification://action-performed" (ipc.listen).
void register_listener(CommandMessage& m, Notifications&) {
  auto event = read_string_arg(m, "event");
  if (!event) return m.resolver.reject(event.error());
  // actionPerformed is the one event this plug-in sends.
  if (*event != "actionPerformed")
    return m.resolver.reject(failed(
        m, fmt::format("no event `{}`: the notification plug-in sends actionPerformed", *event)));
  auto handler = read_u64_arg(m, "handler");
  if (!handler) return m.resolver.reject(handler.error());
  // The handler is kept under the caller's window label, so the action event goes back to that
  // page.
  app_of(m)->page_listeners().listen(m.window_label, std::string(kNotificationActionEvent),
                                     *handler);
  // The answer is the handler id the page sent.
  m.resolver.resolve(*handler);
}

// Each channel command rejects, so the page gets an error it can tell apart from an empty list.
void no_channels(CommandMessage& m, const PluginScopes&) {
  m.resolver.reject(failed(m,
                           "not available on Linux: the desktop's notification service has "
                           "no channels"));
}

// Several names share a handler: cancel and remove_active both close shown notifications, notify
// and show both send one, and request_permission answers like permission_state.
constexpr PluginCommand kNotification[] = {
    {"plugin:notification|batch", with_notifications<batch>, PluginRuns::Task},
    {"plugin:notification|cancel", with_notifications<remove>, PluginRuns::Task},
    {"plugin:notification|check_permissions", with_notifications<check_permissions>,
     PluginRuns::Task},
    {"plugin:notification|create_channel", no_channels},
    {"plugin:notification|delete_channel", no_channels},
    {"plugin:notification|get_active", with_notifications<get_active>},
    {"plugin:notification|get_pending", with_notifications<get_pending>},
    {"plugin:notification|is_permission_granted", with_notifications<is_permission_granted>,
     PluginRuns::Task},
    {"plugin:notification|list_channels", no_channels},
    {"plugin:notification|notify", with_notifications<notify>, PluginRuns::Task},
    {"plugin:notification|permission_state", with_notifications<permission_state>,
     PluginRuns::Task},
    {"plugin:notification|register_action_types", with_notifications<register_action_types>},
    {"plugin:notification|register_listener", with_notifications<register_listener>},
    {"plugin:notification|remove_active", with_notifications<remove>, PluginRuns::Task},
    {"plugin:notification|request_permission", with_notifications<permission_state>,
     PluginRuns::Task},
    {"plugin:notification|show", with_notifications<notify>, PluginRuns::Task},
};

}  // namespace

// The whole table as the notification plug-in's group.
PluginGroup notification_plugin_commands() { return kNotification; }

}  // namespace host::gtk
