#pragma once
// The web view's right-click menu as a desktop application's: the editing items (cut, copy,
// paste, the spelling suggestions, the link's and the image's copy items, input methods and
// emoji) stay; WebKit's browser items (back, forward, stop, reload, opening or downloading into
// new windows) go, since this window is no browser and its page is the whole application.
#include <webkit/webkit.h>

namespace host::gtk {

// Removes every item that is not an editing item, and the separators left without a group.
void keep_editing_items(WebKitContextMenu* menu);

// Shows only the editing items in the view's right-click menu, and no menu where none is left.
void edit_only_context_menu(WebKitWebView* view);

}  // namespace host::gtk
