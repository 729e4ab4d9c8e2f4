#pragma once
// Where the data live: the bodies of the data-directory commands and the reader of the data
// directory in use.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/data_dir/state.hpp"
#include "host/app.hpp"

namespace core {

// The application data directory as text; the empty text when it cannot be resolved.
std::string app_data_dir_text(host::AppHandle& app);

// The resolved storage mode; "prefs.json" is looked for in "." when the application data
// directory cannot be resolved.
std::string current_storage_mode(host::AppHandle& app);

// Remembers "local" or "icloud" in "prefs.json" for the next start; the answer is a sentence for
// the page, or the error text.
std::expected<std::string, std::string> set_storage_mode_pref(host::AppHandle& app,
                                                              std::string_view mode);

// The data directory in use as text.
std::string current_data_dir_text(const EffectiveDataDir& data_dir);

// A copy of the data directory in use (every recording operation reads it at call time).
std::filesystem::path effective_data_dir(host::AppHandle& app);

}  // namespace core
