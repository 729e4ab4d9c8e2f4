#pragma once
// The application's own URI scheme: the embedded front end and the raw-byte answers of commands.
#include <string>
#include <string_view>

namespace host::gtk {

class App;

inline constexpr std::string_view kAppScheme = "quorix";
inline constexpr std::string_view kAppOrigin = "quorix://localhost";
// Where a page fetches a raw-byte answer: this prefix and the answer's one-time id.
inline constexpr std::string_view kBytesPath = "/__quorix__/bytes/";

// Registers the scheme on WebKit's default context (main thread, once, before any window).
void register_app_scheme(App& app);

// The URL a window loads for its configured page: an asset path ("index.html") becomes a URL of
// the app scheme; a full URL stays as it is.
std::string app_page_url(std::string_view page);

}  // namespace host::gtk
