#pragma once
// Opening a window the page asks for (window|create and webview|create_webview_window):
//   {options: {label, url?, title?, width?, height?, resizable?, center?, alwaysOnTop?,
//              dragDropEnabled?, visible?, icon?: image id}}
#include <expected>
#include <string>

#include "host/context.hpp"
#include "host/plugins.hpp"

namespace host::gtk {

// The window's settings from the message's `options`, or the error text.
std::expected<WindowConfig, std::string> read_window_config(const CommandMessage& m);

// The command: opens the window and answers null.
void open_page_window(CommandMessage& m, const PluginScopes& scopes);

}  // namespace host::gtk
