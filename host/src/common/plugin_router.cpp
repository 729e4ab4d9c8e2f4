/*
 * Routes a page's "plugin:" command: the permission check decides first, then the row is found by
 * the full key and run with the caller's matching command scopes plus the capability's global
 * scopes for the group. A Sync row runs on the calling thread; any other runs in a task that owns
 * the message.
 */
#include "plugin_router.hpp"

#include <fmt/format.h>

#include <memory>

#include "host/runtime.hpp"

namespace host {
namespace {

// "plugin:fs|read_file" -> "fs"
std::string_view group_of(std::string_view key) {
  // Expects a key starting with kPluginPrefix; with no '|' the whole rest is the group, so
  // "plugin:fs" gives "fs".
  key.remove_prefix(kPluginPrefix.size());
  return key.substr(0, key.find('|'));
}

std::string_view command_of(std::string_view key) {
  auto bar = key.find('|');
  return bar == std::string_view::npos ? std::string_view{} : key.substr(bar + 1);
}

}  // namespace

std::string missing_command_text(std::string_view key) {
  std::string_view group = group_of(key);
  std::string_view command = command_of(key);
  if (group == "tray")
    return fmt::format("{}: not available on Linux: GTK 4 has no system tray", key);
  if (group == "menu" && command.ends_with("_for_nsapp"))
    return fmt::format("{}: not available on Linux: it concerns the macOS application menu only",
                       key);
  return fmt::format("{}: the {} plug-in has no command named {}", key, group, command);
}

PluginRouter::PluginRouter(const Capability& capability, std::string own_origin,
                           const std::vector<PluginGroup>& groups)
    : capability_(capability), check_(capability, std::move(own_origin)) {
  // try_emplace keeps the first row for a key, so earlier groups win; keys and pointers refer into
  // the groups' rows, which must outlive the router.
  for (PluginGroup group : groups)
    for (const PluginCommand& row : group) rows_.try_emplace(row.key, &row);
}

void PluginRouter::route(CommandMessage& message) const {
  auto granted = check_.check(message.name, Caller{message.window_label, message.page_origin});
  if (!granted) {
    message.resolver.reject(std::move(granted.error()));
    return;
  }
  auto row = rows_.find(message.name);
  if (row == rows_.end()) {
    message.resolver.reject(missing_command_text(message.name));
    return;
  }
  PluginScopes scopes{std::move(granted->command_scopes), nullptr};
  // The global scope stays null when the capability has none for this group.
  auto global = capability_.global_scopes.find(group_of(message.name));
  if (global != capability_.global_scopes.end()) scopes.global = &global->second;

  const PluginCommand& command = *row->second;
  if (command.runs == PluginRuns::Sync) {
    command.run(message, scopes);
    return;
  }
  // The task owns the message and its scopes; the router returns before it starts.
  auto owned = std::make_shared<std::pair<CommandMessage, PluginScopes>>(std::move(message),
                                                                         std::move(scopes));
  // After this the caller's message is moved-from; the shared pair is the task's only owner, and
  // run is copied so the task needs no row.
  spawn_task([owned, run = command.run] { run(owned->first, owned->second); });
}

}  // namespace host
