// The window group: closing, destroying, focusing, keeping above and full screen, the list of
// windows, and the queries GTK answers truthfully on X11 and on Wayland. The others answer why
// they cannot be answered, instead of a made-up value.
#include <fmt/format.h>

#include <map>

#include "command_support.hpp"
#include "keep_above.hpp"
#include "plugin_groups.hpp"

namespace host::gtk {
namespace {

using Result = std::expected<Json, std::string>;

Result close_window(WebWindow& w, const CommandMessage&) {
  w.close();  // a close request: the run-event hook and the page may hold it
  return nullptr;
}

Result destroy_window(WebWindow& w, const CommandMessage&) {
  w.destroy();
  return nullptr;
}

Result focus_window(WebWindow& w, const CommandMessage&) {
  gtk_window_present(w.gtk_window());
  return nullptr;
}

Result keep_window_above(WebWindow& w, const CommandMessage& m) {
  auto value = read_bool_arg(m, "value");
  if (!value) return std::unexpected(value.error());
  auto done = set_keep_above(w.gtk_window(), *value);
  if (!done) return std::unexpected(fmt::format("{}: {}", m.name, done.error()));
  return nullptr;
}

Result make_fullscreen(WebWindow& w, const CommandMessage& m) {
  auto value = read_bool_arg(m, "value");
  if (!value) return std::unexpected(value.error());
  if (*value)
    gtk_window_fullscreen(w.gtk_window());
  else
    gtk_window_unfullscreen(w.gtk_window());
  return nullptr;
}

Result title(WebWindow& w, const CommandMessage&) {
  const char* text = gtk_window_get_title(w.gtk_window());
  return text != nullptr ? text : "";
}

Result is_always_on_top(WebWindow& w, const CommandMessage& m) {
  auto above = is_kept_above(w.gtk_window());
  if (!above) return std::unexpected(fmt::format("{}: {}", m.name, above.error()));
  return *above;
}

// The state GTK itself keeps of the window; it follows what the window manager reports.
template <bool (*Query)(GtkWindow*)>
Result window_state(WebWindow& w, const CommandMessage&) {
  return Query(w.gtk_window());
}

bool fullscreen(GtkWindow* w) { return gtk_window_is_fullscreen(w); }
bool maximized(GtkWindow* w) { return gtk_window_is_maximized(w); }
bool focused(GtkWindow* w) { return gtk_window_is_active(w); }
bool decorated(GtkWindow* w) { return gtk_window_get_decorated(w); }
bool resizable(GtkWindow* w) { return gtk_window_get_resizable(w); }
bool closable(GtkWindow* w) { return gtk_window_get_deletable(w); }
bool visible(GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)); }
bool enabled(GtkWindow* w) { return gtk_widget_get_sensitive(GTK_WIDGET(w)); }

// The page's area in physical pixels.
Result inner_size(WebWindow& w, const CommandMessage&) {
  GtkWidget* page = GTK_WIDGET(w.view());
  int scale = gtk_widget_get_scale_factor(page);
  return Json{{"height", gtk_widget_get_height(page) * scale},
              {"width", gtk_widget_get_width(page) * scale}};
}

Result scale_factor(WebWindow& w, const CommandMessage&) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window()));
}

Result all_windows(const CommandMessage& m) { return app_of(m)->window_labels(); }

void get_all_windows(CommandMessage& m, const PluginScopes&) {
  if (app_of(m) == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  answer(m, all_windows(m));
}

// Why GTK gives no true answer to these queries.
const std::map<std::string_view, std::string_view>& unanswered() {
  static const std::map<std::string_view, std::string_view> reasons{
      {"activity_name", "it concerns Android only"},
      {"available_monitors", "GTK 4 gives no monitor positions on Wayland"},
      {"current_monitor", "GTK 4 gives no monitor positions on Wayland"},
      {"cursor_position", "Wayland gives no pointer position outside the window"},
      {"inner_position", "GTK 4 has no window positions (Wayland gives none)"},
      {"is_maximizable", "GTK 4 does not know whether the window manager offers it"},
      {"is_minimizable", "GTK 4 does not know whether the window manager offers it"},
      {"is_minimized", "Wayland does not tell a window whether it is minimised"},
      {"monitor_from_point", "GTK 4 gives no monitor positions on Wayland"},
      {"outer_position", "GTK 4 has no window positions (Wayland gives none)"},
      {"outer_size", "GTK 4 does not know the size of the window manager's frame"},
      {"primary_monitor", "GTK 4 has no primary monitor"},
      {"scene_identifier", "it concerns iOS only"},
      {"theme", "GTK 4 does not know the desktop's light or dark preference"},
  };
  return reasons;
}

void not_answered(CommandMessage& m, const PluginScopes&) {
  std::string_view command = std::string_view(m.name).substr(m.name.find('|') + 1);
  auto reason = unanswered().find(command);
  m.resolver.reject(fmt::format("{}: not available on Linux: {}", m.name,
                                reason != unanswered().end() ? reason->second : "unknown"));
}

constexpr PluginCommand kWindow[] = {
    {"plugin:window|activity_name", not_answered},
    {"plugin:window|available_monitors", not_answered},
    {"plugin:window|close", on_window<close_window>},
    {"plugin:window|current_monitor", not_answered},
    {"plugin:window|cursor_position", not_answered},
    {"plugin:window|destroy", on_window<destroy_window>},
    {"plugin:window|get_all_windows", get_all_windows},
    {"plugin:window|inner_position", not_answered},
    {"plugin:window|inner_size", on_window<inner_size>},
    {"plugin:window|is_always_on_top", on_window<is_always_on_top>},
    {"plugin:window|is_closable", on_window<window_state<closable>>},
    {"plugin:window|is_decorated", on_window<window_state<decorated>>},
    {"plugin:window|is_enabled", on_window<window_state<enabled>>},
    {"plugin:window|is_focused", on_window<window_state<focused>>},
    {"plugin:window|is_fullscreen", on_window<window_state<fullscreen>>},
    {"plugin:window|is_maximizable", not_answered},
    {"plugin:window|is_maximized", on_window<window_state<maximized>>},
    {"plugin:window|is_minimizable", not_answered},
    {"plugin:window|is_minimized", not_answered},
    {"plugin:window|is_resizable", on_window<window_state<resizable>>},
    {"plugin:window|is_visible", on_window<window_state<visible>>},
    {"plugin:window|monitor_from_point", not_answered},
    {"plugin:window|outer_position", not_answered},
    {"plugin:window|outer_size", not_answered},
    {"plugin:window|primary_monitor", not_answered},
    {"plugin:window|scale_factor", on_window<scale_factor>},
    {"plugin:window|scene_identifier", not_answered},
    {"plugin:window|set_always_on_top", on_window<keep_window_above>},
    {"plugin:window|set_focus", on_window<focus_window>},
    {"plugin:window|set_fullscreen", on_window<make_fullscreen>},
    {"plugin:window|theme", not_answered},
    {"plugin:window|title", on_window<title>},
};

}  // namespace

PluginGroup window_plugin_commands() { return kWindow; }

}  // namespace host::gtk
