#pragma once
// What belongs to the application's own origin (quorix://localhost), and what a window does with
// a navigation that leads elsewhere. Pure text rules, apart from WebKit so they can be read and
// tested on their own.
#include <string_view>

namespace host::gtk {

// A URI of one of the application's own pages: quorix://localhost, then the end, "/", "?" or "#".
// The scheme and host in any case (WebKit gives them in lower case).
bool is_app_page_uri(std::string_view uri);

enum class NavigationVerdict {
  Follow,    // the frame goes there
  HandOver,  // not followed; the user's default handler for the scheme opens it
  Drop,      // not followed, nothing else happens
};

// A window stays on the application's origin. Its frames may go to the application's pages and
// to the blank and srcdoc documents (which belong to the page that makes them); anything else is
// not followed. A link that the user followed (a click, also one that asks for a new window) to
// http, https or mailto goes to the user's default handler; other schemes are dropped. A new
// window is never made by a navigation: the page opens windows through the shell.
NavigationVerdict judge_navigation(std::string_view uri, bool new_window, bool user_gesture);

}  // namespace host::gtk
