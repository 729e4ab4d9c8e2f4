#pragma once
// The title of window "main" follows the note that is open.
#include <string>
#include <string_view>

#include "host/app.hpp"

namespace core {

// "{} — Quorix" (one blank, U+2014, one blank), or "Quorix" alone for the empty title; the
// title is used as it is, blanks included.
std::string window_title_text(std::string_view title);

// Sets it on window "main"; nothing when that window is gone.
void set_main_window_title(host::AppHandle& app, std::string_view title);

}  // namespace core
