#pragma once
// UTF-8 text: validity, repair of bytes from files and child processes, counting characters and
// trimming by Unicode white space.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF). A zero byte is valid, as in any UTF-8 text.
bool is_valid_utf8(std::string_view bytes) noexcept;

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept;

// Valid UTF-8: every ill-formed sequence (its longest valid-looking prefix, or one byte) becomes
// U+FFFD, the way browsers and most decoders do it.
std::string utf8_lossy(std::string_view bytes);

// The first `count` Unicode characters of valid UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

// The path as UTF-8 text, repaired as utf8_lossy does.
std::string path_display_text(const std::filesystem::path& path);

}  // namespace core
