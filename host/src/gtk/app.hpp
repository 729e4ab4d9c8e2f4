#pragma once
// The GTK application: the event loop, the windows by label, run events, events and exit.
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../common/page_listeners.hpp"
#include "byte_store.hpp"
#include "clipboard.hpp"
#include "events.hpp"
#include "host/builder.hpp"
#include "menu.hpp"
#include "notifications.hpp"
#include "page_menus.hpp"
#include "single_instance.hpp"

namespace host {
class PluginRouter;
}

namespace host::gtk {

class WebWindow;

struct Hooks {
  SetupHook setup;
  MenuEventHook menu;
  CommandHook command;
};

class App final : public Application, public AppHandle {
 public:
  App(AppContext context, Hooks hooks, StateRegistry state);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  AppHandle& handle() override { return *this; }
  [[noreturn]] void run(RunEventHook hook) override;
  int run_returning(RunEventHook hook) override;

  std::shared_ptr<Window> find_window(std::string_view label) override;
  std::vector<std::string> windows_listening(std::string_view event) override;
  void emit(std::string_view event, const Json& payload) override;
  ListenerId listen_once(std::string event, std::function<void(const Json&)> handler) override;
  void unlisten(ListenerId id) override;
  std::expected<void, std::string> set_menu(Menu menu) override;
  Clipboard& clipboard() override { return clipboard_; }
  void exit(int code) override;
  [[noreturn]] void restart() override;
  std::expected<std::filesystem::path, std::string> app_data_dir() const override;
  std::expected<std::filesystem::path, std::string> resource_dir() const override;

  // ---- for the framework's own parts; main thread only --------------------------------------
  const AppContext& context() const noexcept { return context_; }
  ByteStore& byte_store() noexcept { return bytes_; }
  GtkApplication* gtk_application() const noexcept { return gtk_app_; }

  // Hands the id of a chosen menu item to the menu-event hook.
  void menu_event(std::string_view id);
  // Hands a page's command to the command hook; "Command {} not found" when nobody takes it.
  void dispatch_command(CommandMessage& message);
  // Delivers an event to every page and the native listeners.
  void emit_now(std::string_view event, const Json& payload);
  // Delivers an event to the page of one window only; nothing when it is gone.
  void emit_to_window(std::string_view label, std::string_view event, const Json& payload);
  // Opens a window the page asked for; refuses a label that is taken.
  std::expected<std::shared_ptr<WebWindow>, std::string> open_window(const WindowConfig& config);
  std::shared_ptr<WebWindow> find_web_window(std::string_view label);
  // The labels of the open windows, in byte order.
  std::vector<std::string> window_labels();
  // What each page listens to through the framework's event commands.
  PageListeners& page_listeners() noexcept { return page_listeners_; }
  // The menus pages made and show, and the application menu they may stand in for.
  PageMenus& page_menus() noexcept { return page_menus_; }
  AppMenu& app_menu() noexcept { return menu_; }
  // The desktop notifications pages sent that are still shown.
  Notifications& notifications() noexcept { return notifications_; }
  // A request to quit from outside the application's own code (the session, a menu's Quit): the
  // run-event hook may hold it and end the application in its own time (main thread).
  void request_quit();
  // The window's page went (a new document, or the window's end): what it held goes with it.
  void page_gone(const std::string& label);
  // Gives a run event to the hook after the framework's own handling.
  CloseDecision deliver(const RunEvent& event);
  // The window is gone: forgets it, tells the hook, and ends the loop after the last one.
  void forget_window(const std::string& label);

 private:
  static void on_activate(GtkApplication* gtk_app, gpointer self);
  void activate();
  void open_configured_windows();
  void request_exit(int code);
  // False when another instance runs: it was asked to show its window "main".
  bool claim_single_instance();
  std::vector<std::shared_ptr<WebWindow>> windows_snapshot();

  GtkApplication* gtk_app_ = nullptr;
  AppContext context_;
  Hooks hooks_;
  RunEventHook run_hook_;

  std::mutex windows_mutex_;  // find_window may come from any thread
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;

  AppMenu menu_{*this};
  PageMenus page_menus_{*this};
  Notifications notifications_{*this};
  DisplayClipboard clipboard_;
  NativeListeners listeners_;
  SingleInstance instance_;
  PageListeners page_listeners_;
  ByteStore bytes_;
  std::unique_ptr<const PluginRouter> plugin_router_;  // the check and rows of "plugin:" commands
  bool activated_ = false;
  bool exiting_ = false;
  int exit_code_ = 0;
};

}  // namespace host::gtk
