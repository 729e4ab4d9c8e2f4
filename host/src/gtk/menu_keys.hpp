#pragma once
// Which accelerator a key press stands for. A press is matched by the character it typed and by
// the physical key's unshifted character: on a US layout Ctrl+Shift+1 types "!", and only the
// physical key tells that it is the accelerator Ctrl+Shift+1.
#include <optional>

#include "host/menu.hpp"

namespace host::gtk {

struct KeyPress {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  char32_t typed = 0;     // the character of the delivered key value
  char32_t physical = 0;  // the character of the same key without modifiers
};

// The modifiers must be exactly the accelerator's; letters match in either case.
bool accelerator_matches(const Accelerator& accelerator, const KeyPress& press);

}  // namespace host::gtk
