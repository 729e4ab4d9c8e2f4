// The event group over the application's events: emit to every window (and the native
// listeners), emit to one window, and the record of what each page listens to.
#include <fmt/format.h>

#include "command_support.hpp"
#include "events.hpp"
#include "plugin_groups.hpp"

namespace host::gtk {
namespace {

std::expected<std::string, std::string> event_name(const CommandMessage& m) {
  auto event = read_string_arg(m, "event");
  if (!event) return event;
  if (!is_valid_event_name(*event))
    return std::unexpected(fmt::format(
        "invalid event name `{}`: use letters, digits, `-`, `/`, `:` and `_` only", *event));
  return event;
}

// Reads the event and the payload, then hands both to Deliver.
template <void (*Deliver)(App&, const CommandMessage&, const std::string&, const Json&)>
void emitting(CommandMessage& m, const PluginScopes&) {
  App* app = app_of(m);
  if (app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  auto event = event_name(m);
  if (!event) return m.resolver.reject(event.error());
  auto payload = read_optional_json_arg(m, "payload");
  if (!payload) return m.resolver.reject(payload.error());
  Deliver(*app, m, *event, *payload);
}

void to_everyone(App& app, const CommandMessage& m, const std::string& event, const Json& payload) {
  app.emit_now(event, payload);
  m.resolver.resolve(nullptr);
}

// The target is a window label, or {label} as the page's event targets carry it.
void to_one_window(App& app, const CommandMessage& m, const std::string& event,
                   const Json& payload) {
  auto target = read_json_arg(m, "target");
  if (!target) return m.resolver.reject(target.error());
  const Json* label =
      target->is_object() && target->contains("label") ? &(*target)["label"] : &*target;
  if (!label->is_string())
    return m.resolver.reject(
        invalid_args_text("target", m.name, invalid_type_text(*target, "a window label")));
  app.emit_to_window(label->get<std::string>(), event, payload);
  m.resolver.resolve(nullptr);
}

// {event, handler}: the handler is the id the page's bridge gave its handler (ipc.listen).
void listen(CommandMessage& m, const PluginScopes&) {
  App* app = app_of(m);
  if (app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  auto event = event_name(m);
  if (!event) return m.resolver.reject(event.error());
  auto handler = read_u64_arg(m, "handler");
  if (!handler) return m.resolver.reject(handler.error());
  app->page_listeners().listen(m.window_label, *event, *handler);
  m.resolver.resolve(*handler);
}

// {event, eventId}
void unlisten(CommandMessage& m, const PluginScopes&) {
  App* app = app_of(m);
  if (app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  auto event = event_name(m);
  if (!event) return m.resolver.reject(event.error());
  auto id = read_u64_arg(m, "eventId");
  if (!id) return m.resolver.reject(id.error());
  app->page_listeners().unlisten(m.window_label, *event, *id);
  m.resolver.resolve(nullptr);
}

constexpr PluginCommand kEvent[] = {
    {"plugin:event|emit", emitting<to_everyone>},
    {"plugin:event|emit_to", emitting<to_one_window>},
    {"plugin:event|listen", listen},
    {"plugin:event|unlisten", unlisten},
};

}  // namespace

PluginGroup event_plugin_commands() { return kEvent; }

}  // namespace host::gtk
