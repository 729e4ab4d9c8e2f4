// The window group: opening, closing, destroying, focusing, maximising, keeping above and full
// screen, the list of windows, and the queries GTK and the X server answer truthfully. Where the
// desktop cannot tell (Wayland keeps positions and window-manager states from its clients), a
// query answers why, instead of a made-up value.
#include <fmt/format.h>

#include <map>

#include "command_support.hpp"
#include "keep_above.hpp"
#include "monitors.hpp"
#include "plugin_groups.hpp"
#include "theme.hpp"
#include "window_options.hpp"
#include "x11_window.hpp"

namespace host::gtk {
namespace {

using Result = std::expected<Json, std::string>;

// The close is only posted to the main thread, so the command answers null at once, before the
// window has closed and even when the run-event hook or the page keeps it open.
Result close_window(WebWindow& w, const CommandMessage&) {
  w.close();  // a close request: the run-event hook and the page may hold it
  return nullptr;
}

// Unlike close, destroy asks no one: the window goes without a close request, and its destroy
// handler then forgets it in the application.
Result destroy_window(WebWindow& w, const CommandMessage&) {
  w.destroy();
  return nullptr;
}

// Raises the window and asks for the keyboard focus; the answer is null whether or not the desktop
// grants the focus.
Result focus_window(WebWindow& w, const CommandMessage&) {
  gtk_window_present(w.gtk_window());
  return nullptr;
}

// A missing or non-boolean "value" rejects with the reader's own message; a refusal from
// set_keep_above, such as a desktop that cannot keep a window above, is prefixed with the command
// name.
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
  // Fullscreen is a request to the window manager: is_fullscreen reads true only once the window
  // manager reports the new state.
  if (*value)
    gtk_window_fullscreen(w.gtk_window());
  else
    gtk_window_unfullscreen(w.gtk_window());
  return nullptr;
}

// A maximise toggle, as a double click on the title bar does; nothing for a fixed-size window.
Result toggle_maximize(WebWindow& w, const CommandMessage&) {
  GtkWindow* window = w.gtk_window();
  // A fixed-size window answers null as well, not an error, so the caller cannot tell that nothing
  // happened.
  if (!gtk_window_get_resizable(window)) return nullptr;
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
  return nullptr;
}

Result title(WebWindow& w, const CommandMessage&) {
  const char* text = gtk_window_get_title(w.gtk_window());
  // GTK gives null for a window that has no title; that answers as an empty string rather than
  // JSON null.
  return text != nullptr ? text : "";
}

Result is_always_on_top(WebWindow& w, const CommandMessage& m) {
  // Fails where the desktop cannot say whether the window is kept above; the reason goes back
  // prefixed with the command name.
  auto above = is_kept_above(w.gtk_window());
  if (!above) return std::unexpected(fmt::format("{}: {}", m.name, above.error()));
  return *above;
}

// The state GTK itself keeps of the window; it follows what the window manager reports.
template <bool (*Query)(GtkWindow*)>
Result window_state(WebWindow& w, const CommandMessage&) {
  // Each small wrapper below turns a gboolean GTK getter into a bool(GtkWindow*) function, so it
  // can be a template argument here; for example, window_state<focused> answers
  // gtk_window_is_active, and is_closable answers GTK's "deletable" flag.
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
  // Measures the web view, not the window, so a menu bar the window shows is left out; at scale 2
  // a page 800 by 600 logical pixels answers 1600 by 1200.
  GtkWidget* page = GTK_WIDGET(w.view());
  int scale = gtk_widget_get_scale_factor(page);
  return Json{{"height", gtk_widget_get_height(page) * scale},
              {"width", gtk_widget_get_width(page) * scale}};
}

Result scale_factor(WebWindow& w, const CommandMessage&) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window()));
}

Json position_json(ScreenPoint p) { return Json{{"x", p.x}, {"y", p.y}}; }

// One template serves inner_position and outer_position: Where is the x11_window query, and its
// error, for example where the desktop keeps positions from its clients, is passed on rather than
// replaced by a made-up point.
template <std::expected<ScreenPoint, std::string> (*Where)(GtkWindow*)>
Result position(WebWindow& w, const CommandMessage& m) {
  auto point = Where(w.gtk_window());
  if (!point) return std::unexpected(fmt::format("{}: {}", m.name, point.error()));
  return position_json(*point);
}

// The outer size comes from the X server, not from GTK; where that query fails, the command fails
// with its reason.
Result outer_size(WebWindow& w, const CommandMessage& m) {
  auto size = window_outer_size(w.gtk_window());
  if (!size) return std::unexpected(fmt::format("{}: {}", m.name, size.error()));
  return Json{{"height", size->height}, {"width", size->width}};
}

// The minimised state as the window manager keeps it (_NET_WM_STATE_HIDDEN).
Result is_minimized(WebWindow& w, const CommandMessage& m) {
  auto hidden = window_has_state(w.gtk_window(), "_NET_WM_STATE_HIDDEN");
  if (!hidden) return std::unexpected(fmt::format("{}: {}", m.name, hidden.error()));
  return *hidden;
}

// Whether the window manager offers the action for this window.
template <const char* Action>
Result allows(WebWindow& w, const CommandMessage& m) {
  // is_maximizable is answered by the horizontal maximise action alone, so a window manager that
  // offers only vertical maximising reads as not maximizable.
  auto allowed = window_allows(w.gtk_window(), Action);
  if (!allowed) return std::unexpected(fmt::format("{}: {}", m.name, allowed.error()));
  return *allowed;
}
// Namespace-scope constexpr arrays have static storage, which lets them serve as the const char*
// argument of the allows template.
constexpr char kMaximizeAction[] = "_NET_WM_ACTION_MAXIMIZE_HORZ";
constexpr char kMinimizeAction[] = "_NET_WM_ACTION_MINIMIZE";

Result current_monitor(WebWindow& w, const CommandMessage&) {
  return monitor_of_window(w.gtk_window());
}

GdkDisplay* display_of(WebWindow& w) { return gtk_widget_get_display(GTK_WIDGET(w.gtk_window())); }

Result available_monitors(WebWindow& w, const CommandMessage&) {
  return all_monitors(display_of(w));
}

Result primary(WebWindow& w, const CommandMessage& m) {
  auto monitor = primary_monitor(display_of(w));
  if (!monitor) return std::unexpected(fmt::format("{}: {}", m.name, monitor.error()));
  return *monitor;
}

// {x, y} in physical pixels -> the monitor there, or null.
Result monitor_from_point(WebWindow& w, const CommandMessage& m) {
  // Both coordinates must be present and read as 64-bit integers; either failing rejects with the
  // reader's message.
  auto x = read_i64_arg(m, "x");
  if (!x) return std::unexpected(x.error());
  auto y = read_i64_arg(m, "y");
  if (!y) return std::unexpected(y.error());
  // The range check comes before the casts to int, so values that do not fit never reach
  // monitor_at: x = 5000000000 is beyond 2^30 and answers null directly, as a point on no monitor.
  constexpr std::int64_t kFar = 1 << 30;
  if (*x < -kFar || *x > kFar || *y < -kFar || *y > kFar) return nullptr;
  return monitor_at(display_of(w), static_cast<int>(*x), static_cast<int>(*y));
}

Result theme(WebWindow& w, const CommandMessage&) {
  return desktop_theme(GTK_WIDGET(w.gtk_window()));
}

Result cursor_position(WebWindow& w, const CommandMessage& m) {
  auto point = pointer_position(GTK_WIDGET(w.gtk_window()));
  if (!point) return std::unexpected(fmt::format("{}: {}", m.name, point.error()));
  return position_json(*point);
}

// Dereferences app_of without a check: callers must first make sure the application exists, as
// get_all_windows does.
Result all_windows(const CommandMessage& m) { return app_of(m)->window_labels(); }

void get_all_windows(CommandMessage& m, const PluginScopes&) {
  // Answers bare labels, while the webview group answers an object per label.
  if (app_of(m) == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  answer(m, all_windows(m));
}

// Why GTK gives no true answer to these queries.
const std::map<std::string_view, std::string_view>& unanswered() {
  // Keys are the command names after the '|'; built once, on the first unanswered query.
  static const std::map<std::string_view, std::string_view> reasons{
      {"activity_name", "it concerns Android only"},
      {"scene_identifier", "it concerns iOS only"},
  };
  return reasons;
}

void not_answered(CommandMessage& m, const PluginScopes&) {
  // When the name has no '|', find gives npos and npos + 1 wraps to 0, so the whole name is looked
  // up; "plugin:window|activity_name" looks up "activity_name".
  std::string_view command = std::string_view(m.name).substr(m.name.find('|') + 1);
  auto reason = unanswered().find(command);
  m.resolver.reject(fmt::format("{}: not available on Linux: {}", m.name,
                                reason != unanswered().end() ? reason->second : "unknown"));
}

// Names wrapped in on_window get the per-window handlers above; the three that take the message
// and scopes directly (get_all_windows, not_answered, open_page_window) need no particular window.
constexpr PluginCommand kWindow[] = {
    {"plugin:window|activity_name", not_answered},
    {"plugin:window|available_monitors", on_window<available_monitors>},
    {"plugin:window|close", on_window<close_window>},
    {"plugin:window|create", open_page_window},
    {"plugin:window|current_monitor", on_window<current_monitor>},
    {"plugin:window|cursor_position", on_window<cursor_position>},
    {"plugin:window|destroy", on_window<destroy_window>},
    {"plugin:window|get_all_windows", get_all_windows},
    {"plugin:window|inner_position", on_window<position<window_inner_position>>},
    {"plugin:window|inner_size", on_window<inner_size>},
    {"plugin:window|internal_toggle_maximize", on_window<toggle_maximize>},
    {"plugin:window|is_always_on_top", on_window<is_always_on_top>},
    {"plugin:window|is_closable", on_window<window_state<closable>>},
    {"plugin:window|is_decorated", on_window<window_state<decorated>>},
    {"plugin:window|is_enabled", on_window<window_state<enabled>>},
    {"plugin:window|is_focused", on_window<window_state<focused>>},
    {"plugin:window|is_fullscreen", on_window<window_state<fullscreen>>},
    {"plugin:window|is_maximizable", on_window<allows<kMaximizeAction>>},
    {"plugin:window|is_maximized", on_window<window_state<maximized>>},
    {"plugin:window|is_minimizable", on_window<allows<kMinimizeAction>>},
    {"plugin:window|is_minimized", on_window<is_minimized>},
    {"plugin:window|is_resizable", on_window<window_state<resizable>>},
    {"plugin:window|is_visible", on_window<window_state<visible>>},
    {"plugin:window|monitor_from_point", on_window<monitor_from_point>},
    {"plugin:window|outer_position", on_window<position<window_outer_position>>},
    {"plugin:window|outer_size", on_window<outer_size>},
    {"plugin:window|primary_monitor", on_window<primary>},
    {"plugin:window|scale_factor", on_window<scale_factor>},
    {"plugin:window|scene_identifier", not_answered},
    {"plugin:window|set_always_on_top", on_window<keep_window_above>},
    {"plugin:window|set_focus", on_window<focus_window>},
    {"plugin:window|set_fullscreen", on_window<make_fullscreen>},
    {"plugin:window|theme", on_window<theme>},
    {"plugin:window|title", on_window<title>},
};

}  // namespace

PluginGroup window_plugin_commands() { return kWindow; }

}  // namespace host::gtk
