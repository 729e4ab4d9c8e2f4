// The page side of the IPC bridge. Kept as one object on window, not writable or enumerable, so a
// page script cannot replace it; the page has no other framework global. The view's token lives
// only in this script's closure; what it needs is taken before any page script runs.
#include <string>

#include "bridge.hpp"

namespace host::gtk {
namespace {

// Placeholder that page_bridge_script swaps for the view's token; it occurs once in kScript,
// inside the string literal that sets token.
constexpr std::string_view kTokenMark = "@BRIDGE_TOKEN@";

// The guard returns when the bridge already exists or WebKit's message handlers are absent, so the
// script installs at most once per page. JSON.stringify, JSON.parse and postMessage are captured
// up front, so later changes to those globals do not reach send. Every message carries the token;
// a reply is parsed and either yields ok, fetches a raw-byte answer from the bytes URL by its id,
// or rejects with err. Binary args go as base64 built in 32768-byte slices, which bounds the
// argument count of String.fromCharCode.apply. _dispatch walks a snapshot of the listeners and
// skips one removed by an earlier handler in the same dispatch; handler exceptions are only
// logged.
constexpr std::string_view kScript = R"js((() => {
  "use strict";
  if (window.__QUORIX_IPC__ !== undefined || !window.webkit) return;
  const token = "@BRIDGE_TOKEN@";
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const channel = window.webkit.messageHandlers.quorix_ipc;
  const postMessage = channel.postMessage.bind(channel);
  const bytesUrl = "quorix://localhost/__quorix__/bytes/";
  const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
  const errorText = (error) =>
    error !== null && typeof error === "object" && typeof error.message === "string"
      ? error.message : String(error);

  const toBase64 = (bytes) => {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  };

  // fetch, not XMLHttpRequest: for a response that is really read from the scheme (not a cache
  // hit) fetch hands over 40 MB about a quarter sooner.
  const fetchBytes = (id) => fetch(bytesUrl + id).then(
    (response) => {
      if (response.ok) return response.arrayBuffer();
      throw "the answer's bytes could not be fetched (status " + response.status + ")";
    },
    () => { throw "the answer's bytes could not be fetched"; });

  const settle = (reply) => {
    const answer = parse(reply);
    if (own(answer, "ok")) return answer.ok;
    if (own(answer, "bytes")) return fetchBytes(answer.bytes);
    throw answer.err;
  };

  const send = (message) => {
    let sent;
    try {
      sent = postMessage(stringify({ ...message, token }));
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return sent.then(settle, (error) => { throw errorText(error); });
  };

  const asBytes = (value) => {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return null;
  };

  const listeners = new Map();
  let nextListener = 1;

  const api = {
    invoke(name, args) {
      const bytes = asBytes(args);
      if (bytes !== null) return send({ kind: "invoke", name, bytes: toBase64(bytes) });
      return send({ kind: "invoke", name, args: args === undefined ? {} : args });
    },
    listen(event, handler) {
      if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
      const id = nextListener++;
      listeners.set(id, { event: String(event), handler });
      return id;
    },
    unlisten(id) {
      listeners.delete(id);
    },
    emit(event, payload) {
      return send({ kind: "emit", event, payload: payload === undefined ? null : payload });
    },
    _dispatch(event, payload) {
      for (const [id, listener] of Array.from(listeners)) {
        if (listener.event !== event || !listeners.has(id)) continue;
        try {
          listener.handler({ event, id, payload });
        } catch (error) {
          console.error(error);
        }
      }
    },
  };
  Object.defineProperty(window, "__QUORIX_IPC__", {
    value: Object.freeze(api), writable: false, enumerable: false, configurable: false,
  });
})();
)js";

}  // namespace

// Fills the token into the script. It goes in unescaped between double quotes, so it must hold no
// quote, backslash or line break for the script to parse. Since kScript holds the mark, find never
// returns npos here.
std::string page_bridge_script(std::string_view token) {
  std::string script(kScript);
  script.replace(script.find(kTokenMark), kTokenMark.size(), token);
  return script;
}

}  // namespace host::gtk
