#pragma once
// The IPC bridge between a window's page and the shell: the page-side object
// window.__QUORIX_IPC__ and the handler of its script messages.
#include <webkit/webkit.h>

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "host/command.hpp"

namespace host::gtk {

class App;

// The page side, injected at document start in the top frame of the application's own pages.
//   invoke(name, args) -> Promise: args is a JSON object, an ArrayBuffer or a typed array; the
//     promise gives the JSON answer, an ArrayBuffer for a raw-byte answer, or rejects with the
//     error text (a plain string).
//   listen(event, handler) -> id: handler({event, id, payload}) for every application event.
//   unlisten(id).
//   emit(event, payload) -> Promise: sends the event to every window's page and native listeners.
extern const char* const kPageBridgeScript;

// Installs the page side and the message handler in the view's content manager (main thread,
// before the first load). Messages are answered only while the view shows an application page.
void install_bridge(WebKitWebView* view, App& app, std::string window_label);

// ---- the message format, apart from WebKit so it can be read on its own --------------------
// The page posts one JSON text per message:
//   {"kind":"invoke","name":N,"args":{...}}  or  {"kind":"invoke","name":N,"bytes":"<base64>"}
//   {"kind":"emit","event":E,"payload":P}
// and gets one JSON text back: {"ok":V}, {"bytes":"<id>"} or {"err":"text"}.
struct InvokeRequest {
  std::string name;
  Payload payload;
};
struct EmitRequest {
  std::string event;
  Json payload;
};
using PageRequest = std::variant<InvokeRequest, EmitRequest>;

// The request, or the text the page's promise is rejected with.
std::expected<PageRequest, std::string> read_page_request(std::string_view text);

// Strict base64 (standard alphabet, padded); nullopt for anything else.
std::optional<Bytes> decode_base64(std::string_view text);

}  // namespace host::gtk
