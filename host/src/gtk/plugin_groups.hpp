#pragma once
// Every group of framework and plug-in commands the shell has. A new group is a file of rows and
// one entry in this list; the permission check stays as it is.
#include <vector>

#include "host/plugins.hpp"

namespace host::gtk {

// The shell plug-in (the desktop's default handlers through GIO).
PluginGroup shell_plugin_commands();

std::vector<PluginGroup> plugin_groups();

}  // namespace host::gtk
