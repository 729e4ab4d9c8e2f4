#pragma once
// Replacing "prefs.json" so that a crash leaves either the old file or the new one, never a mix.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

// Writes the text to a temporary file beside "prefs.json", flushes it, renames it over
// "prefs.json" and flushes the folder. On failure "prefs.json" is as it was and the temporary
// file is gone. Gives the operating system's error text.
std::expected<void, std::string> replace_prefs_file(const std::filesystem::path& app_data_dir,
                                                    std::string_view text);

}  // namespace core
