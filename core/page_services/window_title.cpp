/*
 * Builds the main window's title from the open note's title and sets it when that window exists.
 */
#include "core/page_services/window_title.hpp"

#include <fmt/format.h>

namespace core {

std::string window_title_text(std::string_view title) {
  if (title.empty()) return "Quorix";
  return fmt::format("{} \u2014 Quorix", title);
}

void set_main_window_title(host::AppHandle& app, std::string_view title) {
  if (auto main = app.find_window("main")) main->set_title(window_title_text(title));
}

}  // namespace core
