// The app group: who the application is, from its build-time identity.
#include <fmt/format.h>

#include "command_support.hpp"
#include "plugin_groups.hpp"

namespace host::gtk {
namespace {

template <std::string Identity::*Field>
void identity_text(CommandMessage& m, const PluginScopes&) {
  App* app = app_of(m);
  if (app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  m.resolver.resolve(app->context().identity.*Field);
}

constexpr PluginCommand kApp[] = {
    {"plugin:app|identifier", identity_text<&Identity::identifier>},
    {"plugin:app|name", identity_text<&Identity::product_name>},
    {"plugin:app|version", identity_text<&Identity::version>},
};

}  // namespace

PluginGroup app_plugin_commands() { return kApp; }

}  // namespace host::gtk
