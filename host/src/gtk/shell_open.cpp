// The shell plug-in's open: a web or mail link goes to the desktop's default handler for its
// scheme (GIO reads the handlers of the XDG MIME lists, or asks the desktop portal).
#include <fmt/format.h>
#include <gio/gio.h>

#include "../common/link_scope.hpp"
#include "plugin_groups.hpp"

namespace host::gtk {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CommandMessage> message(static_cast<CommandMessage*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    message->resolver.resolve(nullptr);
    return;
  }
  message->resolver.reject(fmt::format("{}: no program opened the link: {}", message->name,
                                       error != nullptr ? error->message : "unknown error"));
  g_clear_error(&error);
}

void run_open(CommandMessage& m, const PluginScopes& scopes) {
  auto url = read_string_arg(m, "path");
  if (!url) return m.resolver.reject(url.error());
  auto with = read_optional_string_arg(m, "with");
  if (!with) return m.resolver.reject(with.error());
  if (*with)
    return m.resolver.reject(
        fmt::format("{}: links open with the desktop's default program only", m.name));
  auto link = checked_link(*url, scopes.command);
  if (!link) return m.resolver.reject(fmt::format("{}: {}", m.name, link.error()));
  // Launching may start a program or wait for D-Bus: not on the page's message handler.
  auto* owned = new CommandMessage(std::move(m));
  g_app_info_launch_default_for_uri_async(link->c_str(), nullptr, nullptr, on_launched, owned);
}

constexpr PluginCommand kShell[] = {
    {"plugin:shell|open", run_open},
};

}  // namespace

PluginGroup shell_plugin_commands() { return kShell; }

}  // namespace host::gtk
