#include "scheme.hpp"

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "app.hpp"
#include "host/assets.hpp"

namespace host::gtk {
namespace {

template <class Owner>
GBytes* bytes_owning(Owner owner) {
  // The response reads straight from the owner's buffer; GLib frees it when WebKit is done.
  auto* held = new Owner(std::move(owner));
  return g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer p) { delete static_cast<Owner*>(p); }, held);
}

enum class Caching { Allowed, NoStore };

void respond(WebKitURISchemeRequest* request, GBytes* body, int status, const char* reason,
             std::string_view mime, Caching caching = Caching::Allowed) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  std::string type(mime);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Also as a header, so the page's fetch sees it like any server's response.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  if (caching == Caching::NoStore)
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void respond_text(WebKitURISchemeRequest* request, int status, const char* reason,
                  std::string text) {
  respond(request, bytes_owning(std::move(text)), status, reason, "text/plain; charset=utf-8");
}

void serve_bytes(App& app, WebKitURISchemeRequest* request, std::string_view id) {
  std::optional<Bytes> bytes = app.byte_store().take(id);
  if (!bytes) {
    respond_text(request, 404, "Not Found", "no bytes are waiting under this id");
    return;
  }
  // No-store: WebKit would otherwise keep a second copy of every answer in its memory cache.
  respond(request, bytes_owning(std::move(*bytes)), 200, "OK", "application/octet-stream",
          Caching::NoStore);
}

void serve_asset(App& app, WebKitURISchemeRequest* request, std::string_view path) {
  std::string key = path.empty() || path == "/" ? std::string("/index.html") : std::string(path);
  const std::shared_ptr<const AssetTable>& assets = app.context().assets;
  std::optional<Asset> asset = assets ? assets->find(key) : std::nullopt;
  if (!asset) {
    respond_text(request, 404, "Not Found", "no asset " + key);
    return;
  }
  std::optional<std::string> body = decompress_asset(*asset);
  if (!body) {
    respond_text(request, 500, "Internal Server Error", "the asset " + key + " is damaged");
    return;
  }
  // No content-security-policy header: the front end is served without a policy.
  respond(request, bytes_owning(std::move(*body)), 200, "OK", mime_type_for(key));
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<App*>(data);
  // Only the path is read. Request bodies never are: reading one that the page made from a Blob
  // crashes WebKit, and nothing here needs a body.
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string_view path = raw_path != nullptr ? raw_path : "";
  if (path.starts_with(kBytesPath)) {
    serve_bytes(app, request, path.substr(kBytesPath.size()));
  } else {
    serve_asset(app, request, path);
  }
}

}  // namespace

void register_app_scheme(App& app) {
  WebKitWebContext* context = webkit_web_context_get_default();
  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &app, nullptr);
  // A secure origin: getUserMedia is offered only to secure contexts.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::string app_page_url(std::string_view page) {
  if (page.find("://") != std::string_view::npos) return std::string(page);
  while (page.starts_with('/')) page.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(page);
}

}  // namespace host::gtk
