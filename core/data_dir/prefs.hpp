#pragma once
// The preferences file "prefs.json" in the application data directory, and the storage mode that
// it (or the environment) selects.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/json.hpp"

namespace core {

// "prefs.json" directly inside the application data directory: one compact JSON object whose
// members are only ever set, never removed.
struct PrefsFile {
  static constexpr std::string_view kFileName = "prefs.json";
  static std::filesystem::path in(const std::filesystem::path& app_data_dir) {
    return app_data_dir / kFileName;
  }
};

// The known members of the preferences file; any other member is carried over by every rewrite.
inline constexpr std::string_view kStorageModeKey = "storage_mode";
inline constexpr std::string_view kDataDirOverrideKey = "data_dir_override";
inline constexpr std::string_view kMigratePendingKey = "migrate_pending";

using PrefsPair = std::pair<std::string_view, host::Json>;

// The new file text: the pairs set (never removed) on the object the text holds, compact, members
// in key byte order. Text that is not a JSON object starts a new, empty object.
std::string update_prefs_text(std::string_view text, std::initializer_list<PrefsPair> pairs);

// The member as text when it is a string that is not blank; the string is given untrimmed.
std::optional<std::string> prefs_string(const host::Json& value, std::string_view key);

// QUORIX_STORAGE_MODE when it is set and not blank (unchanged), else the member `storage_mode`
// of "prefs.json" in the folder (unchanged, even when empty), else "local". Never validated.
std::string resolve_storage_mode(const std::filesystem::path& app_data_dir);

// "prefs.json" of the folder as text; the empty text when missing, unreadable or not UTF-8.
std::string read_prefs_text(const std::filesystem::path& app_data_dir);

}  // namespace core
