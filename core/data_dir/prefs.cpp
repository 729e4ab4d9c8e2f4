#include "core/data_dir/prefs.hpp"

#include <cstdlib>

#include "core/support/files.hpp"
#include "core/support/utf8.hpp"

namespace core {

std::string update_prefs_text(std::string_view text, std::initializer_list<PrefsPair> pairs) {
  host::Json prefs = host::Json::parse(text, nullptr, false);
  if (prefs.is_discarded() || !prefs.is_object()) prefs = host::Json::object();
  for (const auto& [key, value] : pairs) prefs[std::string(key)] = value;
  // The default object keeps its members in key byte order; parsed strings are valid UTF-8, so
  // the replacement handler only guards values a caller built from raw bytes.
  return prefs.dump(-1, ' ', false, host::Json::error_handler_t::replace);
}

std::optional<std::string> prefs_string(const host::Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  auto member = value.find(key);
  if (member == value.end() || !member->is_string()) return std::nullopt;
  const auto& text = member->get_ref<const std::string&>();
  if (trim_unicode_whitespace(text).empty()) return std::nullopt;
  return text;
}

std::string read_prefs_text(const std::filesystem::path& app_data_dir) {
  return read_utf8_file(PrefsFile::in(app_data_dir)).value_or(std::string());
}

std::string resolve_storage_mode(const std::filesystem::path& app_data_dir) {
  if (const char* env = std::getenv("QUORIX_STORAGE_MODE")) {
    const std::string_view value(env);
    if (is_valid_utf8(value) && !trim_unicode_whitespace(value).empty()) return std::string(value);
  }
  // A missing or unreadable file reads as "", which is no object either.
  const host::Json prefs = host::Json::parse(read_prefs_text(app_data_dir), nullptr, false);
  if (prefs.is_object()) {
    auto member = prefs.find(std::string(kStorageModeKey));
    if (member != prefs.end() && member->is_string()) return member->get<std::string>();
  }
  return "local";
}

}  // namespace core
