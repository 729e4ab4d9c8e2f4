#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "../common/plugin_router.hpp"
#include "app.hpp"
#include "exit_signals.hpp"
#include "icon.hpp"
#include "main_thread.hpp"
#include "paths.hpp"
#include "plugin_groups.hpp"
#include "restart.hpp"
#include "scheme.hpp"
#include "window.hpp"

namespace host::gtk {

App::App(AppContext context, Hooks hooks, StateRegistry state)
    : context_(std::move(context)), hooks_(std::move(hooks)) {
  state_ = std::move(state);
  // Prepared once: each call is then a lookup in this table and a match of the window's label.
  plugin_router_ = std::make_unique<const PluginRouter>(context_.capability,
                                                        std::string(kAppOrigin), plugin_groups());
  const std::string& id = context_.identity.identifier;
  // Non-unique: a restart starts a new instance while the old one may still be registered.
  gtk_app_ = gtk_application_new(g_application_id_is_valid(id.c_str()) ? id.c_str() : nullptr,
                                 G_APPLICATION_NON_UNIQUE);
  g_signal_connect(gtk_app_, "activate", G_CALLBACK(on_activate), this);
}

App::~App() {
  // Resources may hold parts of the framework (menus); they go before it does.
  resources_.clear();
  page_menus_.detach();
  g_object_unref(gtk_app_);
}

int App::run_returning(RunEventHook hook) {
  run_hook_ = std::move(hook);
  if (context_.single_instance && !claim_single_instance()) return 0;
  // A request to end from outside goes to the application first, which may end in its own time
  // (its pages store what they hold); otherwise it is the same exit as the application's own.
  ExitSignals signals([this] { request_quit(); });
  // No arguments reach GTK: the program takes no command-line options.
  int status = g_application_run(G_APPLICATION(gtk_app_), 0, nullptr);
  if (!activated_) {
    std::fprintf(stderr, "the application could not start (status %d)\n", status);
    return status != 0 ? status : 1;
  }
  deliver(RunEvent{RunEventKind::Exit, {}, exit_code_});
  return exit_code_;
}

void App::run(RunEventHook hook) {
  int code = run_returning(std::move(hook));
  // Ends here, without static destructors: a worker still busy in a task must not hold up the
  // exit, and the Exit run event has already let the application stop what it owns.
  std::fflush(nullptr);
  _exit(code);
}

bool App::claim_single_instance() {
  auto data_dir = app_data_dir();
  if (!data_dir) return true;  // start-up reports the missing folder itself
  if (instance_.claim(context_.identity.identifier, *data_dir)) {
    if (!instance_.error().empty()) std::fprintf(stderr, "%s\n", instance_.error().c_str());
    // Connections are served by the loop that g_application_run starts.
    instance_.listen([this] {
      std::shared_ptr<WebWindow> main;
      {
        std::lock_guard lock(windows_mutex_);
        if (auto it = windows_.find("main"); it != windows_.end()) main = it->second;
      }
      if (main) main->present();
    });
    if (!instance_.error().empty()) std::fprintf(stderr, "%s\n", instance_.error().c_str());
    return true;
  }
  bool asked = instance_.ask_to_present();
  std::printf("%s is already running%s\n", context_.identity.product_name.c_str(),
              asked ? "; its window was brought to the front" : "");
  std::fflush(stdout);
  return false;
}

void App::on_activate(GtkApplication*, gpointer self) { static_cast<App*>(self)->activate(); }

void App::activate() {
  if (activated_) return;
  activated_ = true;
  // The loop ends when the application asks for it (request_exit), not when GTK sees no window.
  g_application_hold(G_APPLICATION(gtk_app_));
  register_app_scheme(*this);
  install_default_window_icon(context_.default_window_icon, context_.identity.identifier);
  menu_.attach(gtk_app_);
  page_menus_.attach(gtk_app_);
  open_configured_windows();
  if (hooks_.setup) hooks_.setup(*this);
  deliver(RunEvent{RunEventKind::Ready, {}, 0});
}

void App::open_configured_windows() {
  for (const WindowConfig& config : context_.windows) {
    auto window = WebWindow::open(*this, config);
    std::lock_guard lock(windows_mutex_);
    windows_.insert_or_assign(config.label, std::move(window));
  }
}

std::expected<std::shared_ptr<WebWindow>, std::string> App::open_window(
    const WindowConfig& config) {
  if (find_window(config.label))
    return std::unexpected(fmt::format("a window labelled `{}` already exists", config.label));
  auto window = WebWindow::open(*this, config);
  std::lock_guard lock(windows_mutex_);
  windows_.insert_or_assign(config.label, window);
  return window;
}

std::shared_ptr<WebWindow> App::find_web_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::string> App::window_labels() {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

std::vector<std::shared_ptr<WebWindow>> App::windows_snapshot() {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::shared_ptr<WebWindow>> all;
  for (auto& [label, window] : windows_) all.push_back(window);
  return all;
}

std::shared_ptr<Window> App::find_window(std::string_view label) { return find_web_window(label); }

void App::page_gone(const std::string& label) {
  // Bytes waiting for the old page can never be fetched; its listeners and resources went with it.
  bytes_.drop_window(label);
  page_listeners_.drop_window(label);
  page_menus_.page_gone(label);
  resources_.drop_window(label);
}

std::vector<std::string> App::windows_listening(std::string_view event) {
  return page_listeners_.windows_listening(event);
}

void App::forget_window(const std::string& label) {
  bool none_left = false;
  {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
    none_left = windows_.empty();
  }
  page_listeners_.drop_window(label);
  deliver(RunEvent{RunEventKind::WindowDestroyed, label, 0});
  if (none_left) request_exit(0);
}

CloseDecision App::deliver(const RunEvent& event) {
  if (!run_hook_) return CloseDecision::Proceed;
  CloseDecision decision = run_hook_(*this, event);
  const bool holdable =
      event.kind == RunEventKind::WindowCloseRequested || event.kind == RunEventKind::QuitRequested;
  return holdable ? decision : CloseDecision::Proceed;
}

void App::menu_event(std::string_view id) {
  if (hooks_.menu) hooks_.menu(*this, id);
}

std::expected<void, std::string> App::set_menu(Menu menu) {
  if (auto checked = check_menu(menu); !checked) return checked;
  run_on_main([this, menu = std::move(menu)] { menu_.install(menu); });
  return {};
}

void App::dispatch_command(CommandMessage& message) {
  bool taken = false;
  try {
    // The framework's and plug-ins' commands pass the permission check; the shell's own commands
    // need no grant and may be called from every window.
    if (message.name.starts_with(kPluginPrefix)) {
      plugin_router_->route(message);
      return;
    }
    taken = hooks_.command && hooks_.command(message);
  } catch (const std::exception& error) {
    // Nothing a page sends may end the shell; a command that throws is answered with the reason.
    message.resolver.reject(fmt::format("command {} failed: {}", message.name, error.what()));
    return;
  }
  if (!taken) message.resolver.reject(fmt::format("Command {} not found", message.name));
}

void App::emit(std::string_view event, const Json& payload) {
  if (!is_valid_event_name(event)) return;  // errors of an emit are dropped
  run_on_main([this, event = std::string(event), payload] { emit_now(event, payload); });
}

void App::emit_now(std::string_view event, const Json& payload) {
  std::string script = page_event_script(event, payload);
  for (auto& window : windows_snapshot()) window->eval_script(script);
  listeners_.notify(event, payload);
}

void App::emit_to_window(std::string_view label, std::string_view event, const Json& payload) {
  if (auto window = find_web_window(label)) window->eval_script(page_event_script(event, payload));
}

ListenerId App::listen_once(std::string event, std::function<void(const Json&)> handler) {
  return listeners_.listen_once(std::move(event), std::move(handler));
}

void App::unlisten(ListenerId id) { listeners_.unlisten(id); }

void App::exit(int code) {
  // Always queued: asked from inside a run-event hook, the exit must not re-enter it.
  post_to_main([this, code] { request_exit(code); });
}

void App::request_quit() {
  if (deliver(RunEvent{RunEventKind::QuitRequested, {}, 0}) != CloseDecision::Hold) request_exit(0);
}

void App::request_exit(int code) {
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  deliver(RunEvent{RunEventKind::ExitRequested, {}, code});
  g_application_quit(G_APPLICATION(gtk_app_));
}

void App::restart() {
  if (!on_main_thread()) {
    post_to_main([this] { restart(); });
    for (;;) pause();  // the main thread ends the process
  }
  // The application stops what it owns on these events (the local server) before the new
  // instance starts.
  if (!exiting_) {
    exiting_ = true;
    deliver(RunEvent{RunEventKind::ExitRequested, {}, 0});
  }
  deliver(RunEvent{RunEventKind::Exit, {}, 0});
  instance_.release();  // the next instance must be able to take the lock
  start_fresh_instance_and_exit();
}

std::expected<std::filesystem::path, std::string> App::app_data_dir() const {
  return app_data_dir_from(context_.identity.identifier, read_process_env);
}

std::expected<std::filesystem::path, std::string> App::resource_dir() const {
  auto exe_dir = executable_dir();
  if (!exe_dir) return exe_dir;
  return resource_dir_for(*exe_dir, context_.identity.crate_name);
}

}  // namespace host::gtk
