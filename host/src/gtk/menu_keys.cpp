/*
 * Matches a key press to an accelerator: modifiers must agree exactly, then the key must equal the
 * typed or the physical character, with press letters lowered.
 */
#include "menu_keys.hpp"

namespace host::gtk {
namespace {

char32_t lower_ascii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

}  // namespace

bool accelerator_matches(const Accelerator& accelerator, const KeyPress& press) {
  if (accelerator.ctrl != press.ctrl || accelerator.shift != press.shift ||
      accelerator.alt != press.alt || accelerator.super != press.super) {
    return false;
  }
  // Going through unsigned char keeps a byte above 127 from sign-extending, and a zero key never
  // matches.
  const auto key = static_cast<char32_t>(static_cast<unsigned char>(accelerator.key));
  return key != 0 && (lower_ascii(press.typed) == key || lower_ascii(press.physical) == key);
}

}  // namespace host::gtk
