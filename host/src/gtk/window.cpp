#include "window.hpp"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "app.hpp"
#include "bridge.hpp"
#include "centre.hpp"
#include "context_menu.hpp"
#include "keep_above.hpp"
#include "main_thread.hpp"
#include "navigation.hpp"
#include "open_menus.hpp"
#include "scheme.hpp"
#include "spelling.hpp"

namespace host::gtk {
namespace {

int logical_pixels(double value) { return static_cast<int>(std::lround(value)); }

// The page records the microphone: getUserMedia asks for user-media (and device-info for the
// device list); both are granted. Every other request keeps WebKit's default (denied).
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ||
      WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  return FALSE;
}

WebKitSettings* page_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Under Xvfb there is no microphone; tests ask WebKit for its mock capture devices.
  if (const char* mock = std::getenv("QUORIX_MOCK_CAPTURE_DEVICES");
      mock && std::string_view(mock) == "1")
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  return settings;
}

void release_window_ref(gpointer data) { delete static_cast<std::shared_ptr<WebWindow>*>(data); }

}  // namespace

std::shared_ptr<WebWindow> WebWindow::open(App& app, const WindowConfig& config) {
  std::shared_ptr<WebWindow> self(new WebWindow(app, config.label));

  auto* window = GTK_WINDOW(gtk_application_window_new(app.gtk_application()));
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, logical_pixels(config.width), logical_pixels(config.height));
  gtk_window_set_resizable(window, config.resizable);
  // Wayland cannot keep a window above; there the window opens as a normal one.
  if (config.always_on_top) (void)set_keep_above(window, true);
  if (config.x && config.y)
    move_when_mapped(window, logical_pixels(*config.x), logical_pixels(*config.y));
  else if (config.center)
    centre_when_mapped(window);
  // `file_drop` off needs nothing: the
  // web view passes drops to the page as DOM drag-and-drop unless a GTK drop target is added.

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = page_settings();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                            "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  install_bridge(view, app, config.label);
  keep_on_app_origin(view);
  edit_only_context_menu(view, app, config.label);
  check_spelling(view);
  // The minimum size binds the content; the window cannot be made smaller than its child.
  if (config.min_width || config.min_height) {
    gtk_widget_set_size_request(GTK_WIDGET(view),
                                config.min_width ? logical_pixels(*config.min_width) : -1,
                                config.min_height ? logical_pixels(*config.min_height) : -1);
  }
  gtk_window_set_child(window, GTK_WIDGET(view));
  // Menu bar: an application window shows the menu bar that the application installs
  // (gtk_application_set_menubar), in every window whenever it was opened; nothing to add here.

  self->window_ = window;
  // Our own reference: the window drops its child before it emits "destroy", and on_destroy must
  // still find the view alive to disconnect from it.
  self->view_ = WEBKIT_WEB_VIEW(g_object_ref(view));
  // The GTK window keeps its WebWindow alive, so the signal handlers below always find it.
  g_object_set_data_full(G_OBJECT(window), "quorix-window", new std::shared_ptr<WebWindow>(self),
                         release_window_ref);
  g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), self.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), self.get());

  webkit_web_view_load_uri(view, app_page_url(config.url).c_str());
  if (config.visible) gtk_window_present(window);
  return self;
}

void WebWindow::eval_script(std::string script) {
  run_on_main([self = shared_from_this(), script = std::move(script)] {
    if (self->view_ == nullptr) return;
    if (!self->page_committed_) {
      self->waiting_scripts_.push_back(std::move(script));
      return;
    }
    self->run_script(script);
  });
}

void WebWindow::run_script(const std::string& script) {
  // No callback: the result is not wanted and nothing waits for it.
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new document replaced the page: what the old one held goes with it.
  self->app_.page_gone(self->label_);
  if (self->page_committed_) return;
  self->page_committed_ = true;
  std::vector<std::string> scripts = std::move(self->waiting_scripts_);
  for (const std::string& script : scripts) self->run_script(script);
}

void WebWindow::set_title(std::string title) {
  run_on_main([self = shared_from_this(), title = std::move(title)] {
    if (self->window_ != nullptr) gtk_window_set_title(self->window_, title.c_str());
  });
}

void WebWindow::close() {
  post_to_main([self = shared_from_this()] {
    if (self->window_ != nullptr) gtk_window_close(self->window_);
  });
}

void WebWindow::destroy() {
  post_to_main([self = shared_from_this()] {
    if (self->window_ != nullptr) gtk_window_destroy(self->window_);
  });
}

void WebWindow::present() {
  if (window_ != nullptr) gtk_window_present(window_);
}

void WebWindow::show_menu_bar(GMenuModel* model) {
  if (window_ == nullptr) return;
  if (model != nullptr && content_ == nullptr) {
    // The page moves into a box under the bar the first time one is shown. Until then the page is
    // the window's only child: so it has the keyboard from the start, which a box would not give
    // it.
    GtkWidget* page = GTK_WIDGET(view_);
    g_object_ref(page);
    gtk_window_set_child(window_, nullptr);
    content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(page, TRUE);
    gtk_box_append(GTK_BOX(content_), page);
    gtk_window_set_child(window_, content_);
    g_object_unref(page);
    gtk_window_set_focus(window_, page);
  }
  if (menu_bar_ != nullptr) close_open_menus();
  if (model == nullptr) {
    if (menu_bar_ != nullptr) gtk_box_remove(GTK_BOX(content_), menu_bar_);
    menu_bar_ = nullptr;
  } else if (menu_bar_ == nullptr) {
    menu_bar_ = gtk_popover_menu_bar_new_from_model(model);
    gtk_box_prepend(GTK_BOX(content_), menu_bar_);
  } else {
    gtk_popover_menu_bar_set_menu_model(GTK_POPOVER_MENU_BAR(menu_bar_), model);
  }
  if (GTK_IS_APPLICATION_WINDOW(window_))
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), model == nullptr);
}

WebWindow* web_window_of(GtkWindow* window) {
  auto* held = static_cast<std::shared_ptr<WebWindow>*>(
      g_object_get_data(G_OBJECT(window), "quorix-window"));
  return held != nullptr ? held->get() : nullptr;
}

gboolean WebWindow::on_close_request(GtkWindow*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  RunEvent event{RunEventKind::WindowCloseRequested, self->label_, 0};
  // TRUE keeps the window open; GTK's own handler, which destroys it, then does not run.
  if (self->app_.deliver(event) == CloseDecision::Hold) return TRUE;
  // A page that listens to its window's close request decides itself: the window stays open
  // until the page destroys it.
  if (!self->app_.page_listeners().listens(self->label_, kCloseRequestedEvent)) return FALSE;
  self->app_.emit_to_window(self->label_, kCloseRequestedEvent, Json{{"label", self->label_}});
  return TRUE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (self->window_ == nullptr) return;
  // The view may outlive its window inside WebKit; it must not call back into this object.
  if (self->view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(self->view_, self);
    g_object_unref(self->view_);
  }
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->content_ = nullptr;
  self->menu_bar_ = nullptr;
  self->app_.page_gone(self->label_);
  self->app_.forget_window(self->label_);
}

}  // namespace host::gtk
