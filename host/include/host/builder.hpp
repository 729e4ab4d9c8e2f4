#pragma once
// The application builder: registered state and hooks, then build and run. The plug-ins' commands
// are always there; the capability table decides what a page may call.
// Everything here runs on the main thread before the event loop starts.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.hpp"
#include "host/command.hpp"
#include "host/context.hpp"
#include "host/run_event.hpp"

namespace host {

using SetupHook = std::function<void(AppHandle&)>;
using MenuEventHook = std::function<void(AppHandle&, std::string_view id)>;
using RunEventHook = std::function<CloseDecision(AppHandle&, const RunEvent&)>;

class Application {
 public:
  virtual ~Application() = default;
  virtual AppHandle& handle() = 0;
  // Runs the event loop on the main thread; the process ends with the loop's exit code.
  [[noreturn]] virtual void run(RunEventHook hook) = 0;
  // Like run, but gives the exit code back instead of ending the process (for tests).
  virtual int run_returning(RunEventHook hook) = 0;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  template <class T, class... Args>
  Builder& manage(Args&&... args) {
    state_.manage<T>(std::forward<Args>(args)...);
    return *this;
  }
  StateRegistry& state() noexcept { return state_; }

  Builder& setup(SetupHook hook);
  Builder& on_menu_event(MenuEventHook hook);
  Builder& invoke_handler(CommandHook hook);

  // Builds the application: the event loop is created and the configured windows are created when
  // it starts, then the setup hook runs.
  std::expected<std::unique_ptr<Application>, std::string> build(AppContext context) &&;

 private:
  StateRegistry state_;
  SetupHook setup_;
  MenuEventHook menu_;
  CommandHook command_;
};

}  // namespace host
