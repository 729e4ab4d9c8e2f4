#pragma once
// What the GTK-side framework commands share: the application behind a message, the window a
// command acts on, and answering a body's result.
#include <expected>
#include <memory>
#include <string>

#include "app.hpp"
#include "host/command.hpp"
#include "host/plugins.hpp"
#include "window.hpp"

namespace host::gtk {

// The GTK application that received the message; nullptr when it came from elsewhere.
inline App* app_of(const CommandMessage& m) { return dynamic_cast<App*>(m.app); }

// The open window named by the optional `label` argument, else the calling window.
std::expected<std::shared_ptr<WebWindow>, std::string> target_window(const CommandMessage& m);

inline void answer(const CommandMessage& m, std::expected<Json, std::string> result) {
  if (result)
    m.resolver.resolve(std::move(*result));
  else
    m.resolver.reject(std::move(result.error()));
}

// Runs Body(window, message) on the window the command names (main thread) and answers its result.
template <std::expected<Json, std::string> (*Body)(WebWindow&, const CommandMessage&)>
void on_window(CommandMessage& m, const PluginScopes&) {
  auto window = target_window(m);
  if (!window) return m.resolver.reject(window.error());
  answer(m, Body(**window, m));
}

}  // namespace host::gtk
