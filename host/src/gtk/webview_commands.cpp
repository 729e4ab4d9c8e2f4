// The webview group: the windows the page opens itself (a note pop-out, a meeting mini-window),
// closing them, the list of web views, where a page sits in its window, and the web inspector.
#include <fmt/format.h>

#include "command_support.hpp"
#include "events.hpp"
#include "plugin_groups.hpp"
#include "window_options.hpp"

namespace host::gtk {
namespace {

std::expected<Json, std::string> close_webview(WebWindow& w, const CommandMessage&) {
  // One web view per window: closing it is the window's close request, which may be held.
  w.close();
  return nullptr;
}

// Physical pixels, as the window group counts them.
int physical(WebWindow& w, double logical) {
  return static_cast<int>(logical * gtk_widget_get_scale_factor(GTK_WIDGET(w.view())));
}

// The page's top-left corner inside its window (below a menu bar, when the window shows one).
std::expected<Json, std::string> webview_position(WebWindow& w, const CommandMessage& m) {
  double x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(w.view()), GTK_WIDGET(w.gtk_window()), 0, 0, &x,
                                        &y))
    return std::unexpected(fmt::format("{}: the page is not laid out in its window yet", m.name));
  return Json{{"x", physical(w, x)}, {"y", physical(w, y)}};
}

std::expected<Json, std::string> webview_size(WebWindow& w, const CommandMessage&) {
  GtkWidget* view = GTK_WIDGET(w.view());
  return Json{{"height", physical(w, gtk_widget_get_height(view))},
              {"width", physical(w, gtk_widget_get_width(view))}};
}

// Opens the web inspector of the page, or closes it when it is open. Debug builds only: a
// shipped build gives no one a console into the page that holds the user's data.
std::expected<Json, std::string> toggle_devtools(WebWindow& w, const CommandMessage& m) {
#ifdef NDEBUG
  (void)w;
  return std::unexpected(
      fmt::format("{}: the web inspector is available in debug builds only", m.name));
#else
  (void)m;
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(w.view()), TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.view());
  if (webkit_web_inspector_get_web_view(inspector) != nullptr)
    webkit_web_inspector_close(inspector);
  else
    webkit_web_inspector_show(inspector);
  return nullptr;
#endif
}

void get_all_webviews(CommandMessage& m, const PluginScopes&) {
  App* app = app_of(m);
  if (app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  Json all = Json::array();
  for (const std::string& label : app->window_labels())
    all.push_back(Json{{"label", label}, {"windowLabel", label}});
  m.resolver.resolve(std::move(all));
}

constexpr PluginCommand kWebview[] = {
    {"plugin:webview|create_webview_window", open_page_window},
    {"plugin:webview|get_all_webviews", get_all_webviews},
    {"plugin:webview|internal_toggle_devtools", on_window<toggle_devtools>},
    {"plugin:webview|webview_close", on_window<close_webview>},
    {"plugin:webview|webview_position", on_window<webview_position>},
    {"plugin:webview|webview_size", on_window<webview_size>},
};

}  // namespace

PluginGroup webview_plugin_commands() { return kWebview; }

}  // namespace host::gtk
