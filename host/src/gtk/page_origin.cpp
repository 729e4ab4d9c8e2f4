/*
 * Maps a window label to the origin of its web view's current page, or the string "null" when no
 * WebWindow, view or URI is found.
 */
#include "page_origin.hpp"

#include <memory>

#include "../common/permissions.hpp"
#include "app.hpp"
#include "window.hpp"

namespace host::gtk {

std::string page_origin(App& app, const std::string& window_label) {
  auto window = std::dynamic_pointer_cast<WebWindow>(app.find_window(window_label));
  WebKitWebView* view = window ? window->view() : nullptr;
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return uri != nullptr ? origin_of_url(uri) : "null";
}

}  // namespace host::gtk
