#pragma once
// The origin of the page a window shows, for the permission check of "plugin:" commands.
#include <string>

namespace host::gtk {

class App;

// "scheme://host[:port]" of the window's current page; "null" when the window is gone or its page
// has no origin. Main thread.
std::string page_origin(App& app, const std::string& window_label);

}  // namespace host::gtk
