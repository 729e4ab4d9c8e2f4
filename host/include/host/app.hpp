#pragma once
// The application handle: what hooks and commands reach the framework through.
// Unless stated otherwise every member may be called from any thread once the application runs.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/clipboard.hpp"
#include "host/json.hpp"
#include "host/menu.hpp"
#include "host/resources.hpp"
#include "host/state.hpp"
#include "host/window.hpp"

namespace host {

using ListenerId = std::uint64_t;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  StateRegistry& state() noexcept { return state_; }
  // What each window's page holds by number (open files, images, menus).
  ResourceTable& resources() noexcept { return resources_; }
  // The registered value of a type; fatal stop when it was never registered.
  template <class T>
  T& state() const {
    return state_.get<T>();
  }

  // The window with this label, or nullptr.
  virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
  // The labels of the windows whose page listens to the event through the framework's event
  // commands, in byte order.
  virtual std::vector<std::string> windows_listening(std::string_view event) = 0;

  // An application-wide event: reaches the listeners of every window's page and every native
  // listener. Errors are dropped.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // A native listener called once, on the main thread, for the next emission of the event.
  virtual ListenerId listen_once(std::string event, std::function<void(const Json&)> handler) = 0;
  virtual void unlisten(ListenerId id) = 0;

  // Makes the menu the application menu in place of the previous one, in every window, those
  // opened later included. Off the main thread it is posted to the main loop. The error names the
  // first text of the menu that cannot be shown; the menu in place is then unchanged.
  virtual std::expected<void, std::string> set_menu(Menu menu) = 0;

  // The system clipboard.
  virtual Clipboard& clipboard() = 0;

  // Ends the event loop; the process exits with this code after the Exit run event.
  virtual void exit(int code) = 0;
  // Stops what the framework owns, starts the same executable afresh, and exits.
  [[noreturn]] virtual void restart() = 0;

  // The per-user application data directory ($XDG_DATA_HOME/<identifier>), not created here.
  virtual std::expected<std::filesystem::path, std::string> app_data_dir() const = 0;
  // The folder the executable ships its resources in (server/, node/, ffmpeg/).
  virtual std::expected<std::filesystem::path, std::string> resource_dir() const = 0;

 protected:
  StateRegistry state_;
  ResourceTable resources_;
};

}  // namespace host
