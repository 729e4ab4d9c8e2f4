#pragma once
// Walking UTF-8 text one Unicode scalar value at a time (session ids are bytes that may not be
// well-formed).
#include <cstddef>
#include <string_view>

namespace core {

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

}  // namespace core
