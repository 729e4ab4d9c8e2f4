#include "bridge.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <memory>

#include "app.hpp"
#include "app_origin.hpp"
#include "events.hpp"
#include "host/fatal.hpp"
#include "json_text.hpp"
#include "main_thread.hpp"
#include "page_origin.hpp"
#include "scheme.hpp"

namespace host::gtk {
namespace {

constexpr const char* kHandlerName = "quorix_ipc";
constexpr const char* kTokenKey = "quorix-bridge-token";
// JSON nested deeper than this is refused before parsing: writing it back out recurses once per
// level, and a page must not be able to exhaust the shell's stack.
constexpr int kMaxNesting = 256;

bool nested_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string malformed(std::string_view detail) {
  return fmt::format("malformed IPC message: {}", detail);
}

std::expected<InvokeRequest, std::string> read_invoke(Json& message) {
  auto name = message.find("name");
  if (name == message.end() || !name->is_string())
    return std::unexpected(malformed("the command name must be a string"));
  auto args = message.find("args");
  auto bytes = message.find("bytes");
  if (args != message.end() && bytes != message.end())
    return std::unexpected(malformed("a command has either `args` or `bytes`, not both"));
  if (bytes != message.end()) {
    std::optional<Bytes> decoded =
        bytes->is_string() ? decode_base64(bytes->get_ref<const std::string&>()) : std::nullopt;
    if (!decoded) return std::unexpected(malformed("`bytes` must be base64 text"));
    return InvokeRequest{name->get<std::string>(), std::move(*decoded)};
  }
  if (args == message.end()) return InvokeRequest{name->get<std::string>(), Json::object()};
  if (!args->is_object()) return std::unexpected(malformed("`args` must be an object"));
  return InvokeRequest{name->get<std::string>(), std::move(*args)};
}

// The bridge's own emit is the framework's emit command, so it passes the same permission check.
std::expected<InvokeRequest, std::string> read_emit(Json& message) {
  auto event = message.find("event");
  if (event == message.end() || !event->is_string())
    return std::unexpected(malformed("the event name must be a string"));
  const std::string& name = event->get_ref<const std::string&>();
  if (!is_valid_event_name(name))
    return std::unexpected(fmt::format(
        "invalid event name `{}`: use letters, digits, `-`, `/`, `:` and `_` only", name));
  auto payload = message.find("payload");
  return InvokeRequest{
      "plugin:event|emit",
      Json{{"event", name},
           {"payload", payload == message.end() ? Json(nullptr) : std::move(*payload)}}};
}

// ---- replies ---------------------------------------------------------------------------------

std::string error_reply(std::string_view text) { return "{\"err\":" + json_text(Json(text)) + "}"; }

// The reply to one page message. Whoever holds the resolver may drop it without answering; the
// page's promise is then rejected instead of waiting forever.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        command_(std::move(command)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  ~PendingReply() {
    // May run on any thread: the last resolver copy can die on a worker.
    run_on_main([reply = reply_, context = context_, sent = sent_, command = std::move(command_)] {
      if (!sent)
        send_text(reply, context, error_reply(fmt::format("command {} gave no answer", command)));
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  // Main thread.
  void send(const std::string& text) {
    sent_ = true;
    send_text(reply_, context_, text);
  }

  static void send_text(WebKitScriptMessageReply* reply, JSCContext* context,
                        const std::string& text) {
    // Always a value: an error reply would reject the page's promise with an Error object, and
    // the page expects the plain text.
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool sent_ = false;
  std::string command_;
};

// Main thread. Bytes are stored only while the asking window exists: its page is the only one
// that could fetch them, and the store forgets a window's bytes when the window goes.
std::string bytes_reply(App& app, const std::string& window_label, Bytes bytes) {
  if (!app.find_window(window_label)) return error_reply("the window is gone");
  return "{\"bytes\":\"" + app.byte_store().put(window_label, std::move(bytes)) + "\"}";
}

struct Route {
  App* app;
  std::string window_label;
  WebKitWebView* view;  // weak: null once the view is gone
  std::string token;
};

// ---- who may use the bridge ------------------------------------------------------------------
// Only the top document of the application's own pages: the page side is injected into them
// alone, and a message is answered only while the window shows one of them. WebKit lets every
// frame post to the handler and does not say which one did, so a message must also carry the
// token that only the top document's page side holds.
bool sent_from_app_page(const Route& route) {
  const char* uri = route.view != nullptr ? webkit_web_view_get_uri(route.view) : nullptr;
  return uri != nullptr && is_app_page_uri(uri);
}

bool carries_token(const Route& route, std::string_view token) {
  if (token.size() != route.token.size()) return false;
  unsigned char differs = 0;  // every byte compared, whatever the first difference
  for (std::size_t i = 0; i < token.size(); ++i)
    differs |= static_cast<unsigned char>(token[i] ^ route.token[i]);
  return differs == 0;
}

// 128 bits from the kernel's random source, as 32 hexadecimal digits.
std::string new_token() {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fatal(fmt::format("no random source for the bridge token (os error {})", errno));
    done += static_cast<std::size_t>(n);
  }
  std::string token;
  for (std::uint8_t byte : bytes) token += fmt::format("{:02x}", byte);
  return token;
}

Route* new_route(App& app, std::string window_label, WebKitWebView* view, std::string token) {
  auto* route = new Route{&app, std::move(window_label), view, std::move(token)};
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&route->view));
  return route;
}

void delete_route(gpointer data, GClosure*) {
  auto* route = static_cast<Route*>(data);
  if (route->view != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(route->view), reinterpret_cast<gpointer*>(&route->view));
  delete route;
}

constexpr std::string_view kRefused =
    "refused: the sending page is not one of the application's pages";
constexpr std::string_view kNoToken =
    "refused: the message does not come from the top document of the window's page";

void run_invoke(const Route& route, InvokeRequest request, WebKitScriptMessageReply* reply,
                JSCContext* context) {
  auto pending = std::make_shared<PendingReply>(reply, context, request.name);
  App* app = route.app;
  // A JSON answer's text is made on the answering thread (a task's large answer is written off
  // the main thread); only the reply itself goes to the main thread.
  Resolver resolver([pending, app, label = route.window_label](Answer answer) {
    if (auto* bytes = std::get_if<Bytes>(&answer)) {
      run_on_main([pending, app, label, bytes = std::move(*bytes)]() mutable {
        pending->send(bytes_reply(*app, label, std::move(bytes)));
      });
      return;
    }
    std::string text;
    if (auto* json = std::get_if<Json>(&answer))
      text = "{\"ok\":" + json_text(*json) + "}";
    else if (auto* ordered = std::get_if<OrderedJson>(&answer))
      text = "{\"ok\":" + json_text(*ordered) + "}";
    else
      text = error_reply(std::get<Rejection>(answer).message);
    run_on_main([pending, text = std::move(text)] { pending->send(text); });
  });
  CommandMessage message{std::move(request.name), std::move(request.payload),
                         route.window_label,      app,
                         std::move(resolver),     page_origin(*app, route.window_label)};
  app->dispatch_command(message);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const Route& route = *static_cast<Route*>(data);
  JSCContext* context = jsc_value_get_context(value);
  if (!sent_from_app_page(route)) {
    PendingReply::send_text(reply, context, error_reply(kRefused));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    PendingReply::send_text(reply, context, error_reply(malformed("expected a JSON text")));
    return TRUE;
  }
  gchar* raw = jsc_value_to_string(value);
  std::string text = raw != nullptr ? raw : "";
  g_free(raw);

  std::expected<PageMessage, std::string> message = read_page_request(text);
  if (!message) {
    PendingReply::send_text(reply, context, error_reply(message.error()));
  } else if (!carries_token(route, message->token)) {
    PendingReply::send_text(reply, context, error_reply(kNoToken));
  } else {
    run_invoke(route, std::move(message->request), reply, context);
  }
  return TRUE;  // answered, now or later
}

}  // namespace

std::expected<PageMessage, std::string> read_page_request(std::string_view text) {
  if (nested_too_deep(text))
    return std::unexpected(malformed(fmt::format("nested deeper than {} levels", kMaxNesting)));
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded()) return std::unexpected(malformed("not valid JSON"));
  if (!message.is_object()) return std::unexpected(malformed("expected an object"));
  auto kind = message.find("kind");
  std::expected<InvokeRequest, std::string> request =
      kind != message.end() && *kind == "invoke" ? read_invoke(message)
      : kind != message.end() && *kind == "emit"
          ? read_emit(message)
          : std::unexpected(malformed("`kind` must be \"invoke\" or \"emit\""));
  if (!request) return std::unexpected(request.error());
  auto token = message.find("token");
  return PageMessage{token != message.end() && token->is_string() ? token->get<std::string>() : "",
                     std::move(*request)};
}

std::optional<Bytes> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::array<int, 256> value{};
  value.fill(-1);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    value[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);

  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      int v = value[static_cast<unsigned char>(c)];
      if (c == '=' && last && j >= 4 - padding) v = 0;
      if (v < 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    // The bits below the last byte of a padded group must be zero: "AB==" is not base64.
    if (last && (group & (padding == 2 ? 0xffffu : padding == 1 ? 0xffu : 0u)) != 0)
      return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (!last || padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8 & 0xff));
    if (!last || padding < 1) out.push_back(static_cast<std::uint8_t>(group & 0xff));
  }
  return out;
}

void install_bridge(WebKitWebView* view, App& app, std::string window_label) {
  std::string token = new_token();
  g_object_set_data_full(G_OBJECT(view), kTokenKey, g_strdup(token.c_str()), g_free);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const std::string app_pages = std::string(kAppOrigin) + "/*";
  const char* const only_app_pages[] = {app_pages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      page_bridge_script(token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, only_app_pages, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
  g_signal_connect_data(content, "script-message-with-reply-received::quorix_ipc",
                        G_CALLBACK(on_message),
                        new_route(app, std::move(window_label), view, std::move(token)),
                        delete_route, GConnectFlags{});
}

std::string bridge_token(WebKitWebView* view) {
  const auto* token = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kTokenKey));
  return token != nullptr ? token : "";
}

}  // namespace host::gtk
