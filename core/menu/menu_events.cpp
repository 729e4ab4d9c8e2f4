/*
 * Turns a chosen menu id into an action. menu_event_script looks the id up in a fixed table of id
 * and script pairs. handle_menu_event quits the application for "quit"; otherwise it runs the
 * matched script in window "main", whose page receives it as a custom DOM event carrying the id as
 * its detail.
 */
#include "core/menu/menu_events.hpp"

#include <array>
#include <memory>
#include <utility>

#include "core/lifecycle/quit.hpp"

namespace core {
namespace {

// Each script whole, as the page's listener receives it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kForwarded{{
    {"about", "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'about' }))"},
    {"new_note", "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'new_note' }))"},
    {"new_todo", "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'new_todo' }))"},
    {"toggle_focus",
     "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'toggle_focus' }))"},
    {"goto_note", "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'goto_note' }))"},
    {"goto_mail", "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'goto_mail' }))"},
    {"goto_task", "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'goto_task' }))"},
    {"goto_attach",
     "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'goto_attach' }))"},
    {"goto_calendar",
     "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'goto_calendar' }))"},
    {"open_settings",
     "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'open_settings' }))"},
    {"export_pdf",
     "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'export_pdf' }))"},
    {"open_ai", "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'open_ai' }))"},
    {"open_ocr", "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'open_ocr' }))"},
    {"open_scan", "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'open_scan' }))"},
    {"search_notes",
     "window.dispatchEvent(new CustomEvent('quorix:menu', { detail: 'search_notes' }))"},
}};

}  // namespace

// A linear scan in which the first match wins; the returned view points into the static table, so
// it stays valid after the call.
std::optional<std::string_view> menu_event_script(std::string_view id) {
  for (const auto& [known, script] : kForwarded) {
    if (known == id) return script;
  }
  return std::nullopt;
}

void handle_menu_event(host::AppHandle& app, std::string_view id) {
  // The window is looked up first, for every id.
  const std::shared_ptr<host::Window> main = app.find_window("main");
  // "quit" is handled before the table and is not in it, so it never reaches the page and works
  // even when no main window exists.
  if (id == "quit") {
    // The pages store what they hold first; then the server stops and the loop ends with 0.
    quit_application(app);
    return;
  }
  // A forwarded id is dropped when window "main" is not found, and an id outside the table does
  // nothing; the script is copied into a std::string for eval_script.
  if (auto script = menu_event_script(id); script && main) main->eval_script(std::string(*script));
}

}  // namespace core
