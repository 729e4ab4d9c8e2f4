#pragma once
// A GTK window with one web view, known to the application by its label.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "host/context.hpp"
#include "host/window.hpp"

namespace host::gtk {

class App;

class WebWindow final : public host::Window, public std::enable_shared_from_this<WebWindow> {
 public:
  // Creates the window and starts loading its page (main thread).
  static std::shared_ptr<WebWindow> open(App& app, const WindowConfig& config);

  const std::string& label() const override { return label_; }
  void eval_script(std::string script) override;
  void set_title(std::string title) override;
  void close() override;
  void destroy() override;
  // Raises the window and gives it the focus (main thread).
  void present();
  // Shows a menu bar of the window's own above the page in place of the application's, or the
  // application's again for null (main thread).
  void show_menu_bar(GMenuModel* model);

  // Main thread; null once the window is destroyed.
  WebKitWebView* view() const noexcept { return view_; }
  GtkWindow* gtk_window() const noexcept { return window_; }

 private:
  WebWindow(App& app, std::string label) : app_(app), label_(std::move(label)) {}
  static gboolean on_close_request(GtkWindow* window, gpointer self);
  static void on_destroy(GtkWidget* window, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void run_script(const std::string& script);

  App& app_;
  const std::string label_;
  // Main thread only; null once the window is destroyed, so late operations do nothing.
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* content_ = nullptr;  // once it shows a menu bar of its own: the bar and the page
  GtkWidget* menu_bar_ = nullptr;
  // Scripts asked for before the first page committed: evaluated then, they would run in the
  // blank document that the page replaces and be lost. They run, in order, once it commits.
  bool page_committed_ = false;
  std::vector<std::string> waiting_scripts_;
};

// The WebWindow that a GTK window of the application belongs to; nullptr for other windows.
WebWindow* web_window_of(GtkWindow* window);

}  // namespace host::gtk
