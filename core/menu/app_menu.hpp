#pragma once
// The application menu: six submenus whose structure, ids and accelerators are fixed, and the
// item that the right-click menu of a note's text adds (make a link); only the captions vary with
// the language.
#include <expected>
#include <string>

#include "core/menu/labels.hpp"
#include "host/app.hpp"
#include "host/menu.hpp"

namespace core {

// The whole menu from the captions, or the framework's error from the first entry it could not
// make. Pure construction: nothing is installed, and the captions are copied.
std::expected<host::Menu, std::string> build_app_menu(const MenuLabels& labels);

// Builds the menu and makes it the application menu; on an error the menu in place stays.
std::expected<void, std::string> install_app_menu(host::AppHandle& app, const MenuLabels& labels);

}  // namespace core
