// The resources group: a page lets go of what it holds by number before its page goes.
#include <fmt/format.h>

#include "host/plugins.hpp"

namespace host {
namespace {

void close_resource(CommandMessage& m, const PluginScopes&) {
  auto id = read_u32_arg(m, "rid");
  if (!id) return m.resolver.reject(id.error());
  if (m.app == nullptr || !m.app->resources().close(m.window_label, *id))
    return m.resolver.reject(
        fmt::format("{}: this window holds no resource with id {}", m.name, *id));
  m.resolver.resolve(nullptr);
}

constexpr PluginCommand kResources[] = {
    {"plugin:resources|close", close_resource},
};

}  // namespace

PluginGroup resources_plugin_commands() { return kResources; }

}  // namespace host
