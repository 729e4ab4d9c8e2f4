#include "plugin_groups.hpp"

namespace host::gtk {

std::vector<PluginGroup> plugin_groups() {
  return {fs_plugin_commands(), path_plugin_commands(), shell_plugin_commands()};
}

}  // namespace host::gtk
