#pragma once
// Keeps every frame of a window on the application's origin (rules in app_origin.hpp).
#include <webkit/webkit.h>

namespace host::gtk {

// Decides the view's navigations and new-window requests (main thread, before its first load).
// WebKit does not tell the shell which frame posted a script message, so frames from elsewhere
// are not loaded either: the only frames that can reach the bridge are the application's own.
void keep_on_app_origin(WebKitWebView* view);

}  // namespace host::gtk
