/*
 * Returns every command group's rows as one vector, built fresh on each call, in the order listed.
 */
#include "plugin_groups.hpp"

namespace host::gtk {

std::vector<PluginGroup> plugin_groups() {
  return {fs_plugin_commands(),      path_plugin_commands(),         resources_plugin_commands(),
          shell_plugin_commands(),   app_plugin_commands(),          event_plugin_commands(),
          webview_plugin_commands(), window_plugin_commands(),       image_plugin_commands(),
          menu_plugin_commands(),    notification_plugin_commands(), dialog_plugin_commands()};
}

}  // namespace host::gtk
