#pragma once
// The IPC bridge between a window's page and the shell: the page-side object
// window.__QUORIX_IPC__ and the handler of its script messages.
#include <webkit/webkit.h>

#include <expected>
#include <string>
#include <string_view>

#include "host/command.hpp"

namespace host::gtk {

class App;

// The page side, injected at document start in the top frame of the application's own pages.
//   invoke(name, args) -> Promise: args is a JSON object, an ArrayBuffer or a typed array; the
//     promise gives the JSON answer, an ArrayBuffer for a raw-byte answer, or rejects with the
//     error text (a plain string).
//   listen(event, handler) -> id: handler({event, id, payload}) for every application event.
//   unlisten(id).
//   emit(event, payload) -> Promise: sends the event to every window's page and native listeners
//     (the same command, and the same permission, as "plugin:event|emit").
// Every message carries the view's bridge token, which only this script holds: WebKit lets every
// frame of the page post to the message handler, and tells the shell nothing of which one did.
std::string page_bridge_script(std::string_view token);

// Installs the page side and the message handler in the view's content manager (main thread,
// before the first load). Messages are answered only while the view shows an application page,
// and only when they carry the view's token.
void install_bridge(WebKitWebView* view, App& app, std::string window_label);

// The view's bridge token (main thread); empty for a view without the bridge.
std::string bridge_token(WebKitWebView* view);

// ---- the message format, apart from WebKit so it can be read on its own --------------------
// The page posts one JSON text per message:
//   {"kind":"invoke","token":T,"name":N,"args":{...}}  or  {..."name":N,"bytes":"<base64>"}
//   {"kind":"emit","token":T,"event":E,"payload":P}
// and gets one JSON text back: {"ok":V}, {"bytes":"<id>"} or {"err":"text"}.
struct InvokeRequest {
  std::string name;
  Payload payload;
};
struct PageMessage {
  std::string token;  // empty when the message carries none
  InvokeRequest request;
};

// The message, or the text the page's promise is rejected with. An emit becomes the command
// "plugin:event|emit" with {event, payload}.
std::expected<PageMessage, std::string> read_page_request(std::string_view text);

// Strict base64 (standard alphabet, padded); nullopt for anything else.
std::optional<Bytes> decode_base64(std::string_view text);

}  // namespace host::gtk
