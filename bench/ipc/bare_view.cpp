#include "bench/ipc/bare_view.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace bench {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& files = *static_cast<const std::map<std::string, std::string>*>(data);
  // The request path, such as /index.html, is the map key; any path not in the map ends with
  // G_IO_ERROR_NOT_FOUND.
  auto it = files.find(webkit_uri_scheme_request_get_path(request));
  if (it == files.end()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Static bytes point into the map's string without copying, so that string must live and stay
  // unchanged until WebKit has read the stream.
  GBytes* bytes = g_bytes_new_static(it->second.data(), it->second.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(it->second.size()));
  // Only .html gets text/html; every other file goes out as application/octet-stream.
  const char* type = it->first.ends_with(".html") ? "text/html" : "application/octet-stream";
  webkit_uri_scheme_response_set_content_type(response, type);
  // Without no-store WebKit keeps the body in its memory cache and later requests of the same URL
  // never reach this handler: the baseline would time a cache hit, not a scheme request.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The response holds its own references to the stream and bytes, so this function's references
  // can be dropped here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_bare_message(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  gchar* text = jsc_value_to_string(value);
  // The handler sees the posted value as a string and its answer goes back to the page as a
  // JavaScript string.
  std::string answer = (*static_cast<BareMessageHandler*>(data))(text);
  g_free(text);
  JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  // TRUE tells WebKit the message is handled and the reply has been given.
  return TRUE;
}

}  // namespace

BareEval open_bare_window(const std::map<std::string, std::string>* files, const std::string& page,
                          BareMessageHandler on_message) {
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bare", serve,
                                         const_cast<std::map<std::string, std::string>*>(files),
                                         nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  // The handler is moved to the heap; the destroy notifier deletes it when the signal connection
  // goes away.
  g_signal_connect_data(
      content, "script-message-with-reply-received::bare", G_CALLBACK(on_bare_message),
      new BareMessageHandler(std::move(on_message)),
      [](gpointer d, GClosure*) { delete static_cast<BareMessageHandler*>(d); }, GConnectFlags{});
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  // The view now holds its own reference to the content manager.
  g_object_unref(content);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, ("bare://localhost/" + page).c_str());
  gtk_window_present(GTK_WINDOW(window));
  // The returned function keeps only the raw view pointer and asks for no result, so it must not
  // be called once the window is gone.
  return [view](const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  };
}

}  // namespace bench
