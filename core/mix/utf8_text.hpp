#pragma once
// Turning bytes a child process printed into text that can be answered to the page.
#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// Valid UTF-8: every ill-formed sequence (its longest valid-looking prefix, or one byte) becomes
// U+FFFD, the way browsers and most decoders do it.
std::string utf8_lossy(std::string_view bytes);

// The first `count` Unicode characters of valid UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);

}  // namespace core
