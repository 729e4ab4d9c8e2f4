/*
 * Turns page-given session ids into folder names under data_dir/recordings by replacing every
 * character that is not an ASCII letter or digit with "_", so separators and dots cannot appear.
 */
#include "core/recording/session_id.hpp"

#include <algorithm>
#include <cstddef>

#include "core/support/utf8.hpp"

namespace core {
namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool is_valid_session_id(std::string_view id) {
  // An id of only punctuation, such as "../", is refused even though sanitizing would give "___".
  return std::ranges::any_of(id,
                             [](char c) { return is_ascii_alnum(static_cast<unsigned char>(c)); });
}

std::string sanitize_session_id(std::string_view id) {
  std::string name;
  name.reserve(id.size());
  for (std::size_t i = 0; i < id.size();) {
    // A byte that starts no well-formed sequence stands for one character of its own.
    const std::size_t length = std::max<std::size_t>(1, utf8_sequence_length(id, i));
    const auto c = static_cast<unsigned char>(id[i]);
    // A multibyte character such as "é" becomes a single "_", not one per byte.
    name.push_back(length == 1 && is_ascii_alnum(c) ? static_cast<char>(c) : '_');
    i += length;
  }
  return name;
}

std::filesystem::path session_dir(const std::filesystem::path& data_dir, std::string_view id) {
  return data_dir / "recordings" / sanitize_session_id(id);
}

}  // namespace core
