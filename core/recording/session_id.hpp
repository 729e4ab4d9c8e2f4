#pragma once
// Session ids come from the page; the directory name made from one can never leave "recordings".
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

// True when the id holds at least one ASCII letter or digit.
bool is_valid_session_id(std::string_view id);

// The id with every character (Unicode scalar value) outside 0-9, A-Z, a-z replaced by one "_".
// A byte that is not part of valid UTF-8 counts as one character.
std::string sanitize_session_id(std::string_view id);

// data_dir/recordings/<sanitized id>; touches no file.
std::filesystem::path session_dir(const std::filesystem::path& data_dir, std::string_view id);

inline constexpr std::string_view kInvalidSessionId = "INVALID_SESSION_ID";

}  // namespace core
