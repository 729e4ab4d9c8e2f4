/*
 * Finds the window a command acts on and turns each failure into a rejection text that starts with
 * the command's name.
 */
#include "command_support.hpp"

#include <fmt/format.h>

namespace host::gtk {

std::expected<std::shared_ptr<WebWindow>, std::string> target_window(const CommandMessage& m) {
  App* app = app_of(m);
  if (app == nullptr) return std::unexpected(fmt::format("{}: no application", m.name));
  auto label = read_optional_string_arg(m, "label");
  if (!label) return std::unexpected(label.error());
  // An absent label falls back to the window that sent the message, and a label that cannot be
  // read was already rejected above.
  const std::string& wanted = label->value_or(m.window_label);
  auto window = app->find_web_window(wanted);
  if (!window || window->gtk_window() == nullptr)
    return std::unexpected(fmt::format("{}: no window labelled `{}`", m.name, wanted));
  return window;
}

}  // namespace host::gtk
