#pragma once
// The menu-event hook: "quit" lets the pages store what they hold, then stops the local server
// and ends the application; fourteen ids go to
// the page of window "main" as the DOM event `quorix:menu`; every other id does nothing.
#include <optional>
#include <string_view>

#include "host/app.hpp"

namespace core {

// Main thread, for every chosen menu item.
void handle_menu_event(host::AppHandle& app, std::string_view id);

// The script that hands a forwarded id to the page, or nullopt for any other id. Ids are compared
// byte for byte.
std::optional<std::string_view> menu_event_script(std::string_view id);

}  // namespace core
