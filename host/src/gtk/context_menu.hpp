#pragma once
// The web view's right-click menu as a desktop application's: the editing items (cut, copy,
// paste, the spelling suggestions, the link's and the image's copy items, input methods and
// emoji) stay; WebKit's browser items (back, forward, stop, reload, opening or downloading into
// new windows) go, since this window is no browser and its page is the whole application. Where
// rich text is edited, the application's own items follow (making a link of the selection).
#include <webkit/webkit.h>

#include <span>
#include <string>

#include "host/menu.hpp"

namespace host::gtk {

class App;

// Removes every item that is not an editing item, and the separators left without a group.
void keep_editing_items(WebKitContextMenu* menu);

// Keeps the editing items of WebKit's menu and, when the menu is one of rich text being edited,
// appends the items after a separator, each activating `action` with its id as the target.
void shape_context_menu(WebKitContextMenu* menu, std::span<const CustomItem> rich_text_items,
                        GAction* action);

// Shapes the view's right-click menu as above, with the application menu's rich-text items;
// choosing one sends the framework's menu event with its id to the window's page. No menu shows
// where nothing is left.
void edit_only_context_menu(WebKitWebView* view, App& app, std::string window_label);

}  // namespace host::gtk
