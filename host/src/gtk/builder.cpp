// The builder collects plug-ins, state and hooks; build() checks the context and makes the GTK
// application.
#include "host/builder.hpp"

#include <set>

#include "app.hpp"
#include "main_thread.hpp"

namespace host {

// The special members are defaulted here, where the members' types are complete, so a Builder can
// be moved but never copied.
Builder::Builder() = default;
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

// Each setter replaces any hook set before and returns the builder so the calls can be chained.
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_menu_event(MenuEventHook hook) {
  menu_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHook hook) {
  command_ = std::move(hook);
  return *this;
}

// Callable only on an rvalue builder, since the hooks and state are moved out. A context with no
// asset table, an empty label or a repeated label gives error text.
std::expected<std::unique_ptr<Application>, std::string> Builder::build(AppContext context) && {
  if (!context.assets)
    return std::unexpected("building the application failed: the context has no asset table");
  std::set<std::string, std::less<>> labels;
  for (const WindowConfig& window : context.windows) {
    if (window.label.empty())
      return std::unexpected("building the application failed: a window has no label");
    // insert reports false for a label already seen, so with two windows labelled "main" the
    // second one fails.
    if (!labels.insert(window.label).second)
      return std::unexpected("building the application failed: two windows have the label `" +
                             window.label + "`");
  }
  // Runs only after every check has passed, so a refused context returns before it.
  gtk::mark_main_thread();
  gtk::Hooks hooks{std::move(setup_), std::move(menu_), std::move(command_)};
  return std::make_unique<gtk::App>(std::move(context), std::move(hooks), std::move(state_));
}

}  // namespace host
