/*
 * Checks one UTF-8 sequence. The lead byte sets the length and the allowed range of the second
 * byte, and each continuation byte is then checked against its range.
 */
#include "core/recording/utf8.hpp"

namespace core {

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  // text[i] is read without a bounds check, so i must be below text.size().
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char min_second = 0x80, max_second = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) min_second = 0xA0;  // no overlong forms
    if (lead == 0xED) max_second = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) min_second = 0x90;
    if (lead == 0xF4) max_second = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed: a lone 0xE2 at the last index gives 0.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if (c < (k == 1 ? min_second : 0x80) || c > (k == 1 ? max_second : 0xBF)) return 0;
  }
  return length;
}

}  // namespace core
