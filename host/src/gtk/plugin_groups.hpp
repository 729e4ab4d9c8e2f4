#pragma once
// Every group of framework and plug-in commands the shell has. A new group is a file of rows and
// one entry in this list; the permission check stays as it is.
#include <vector>

#include "host/plugins.hpp"

namespace host::gtk {

// The shell plug-in (the desktop's default handlers through GIO).
PluginGroup shell_plugin_commands();
// The framework's core groups the page uses.
PluginGroup app_plugin_commands();
PluginGroup event_plugin_commands();
PluginGroup webview_plugin_commands();
PluginGroup window_plugin_commands();
// Images and menus the page makes and holds as resources of its window.
PluginGroup image_plugin_commands();
PluginGroup menu_plugin_commands();
// Desktop notifications over the session bus, and GTK's message and file dialogs.
PluginGroup notification_plugin_commands();
PluginGroup dialog_plugin_commands();

std::vector<PluginGroup> plugin_groups();

}  // namespace host::gtk
