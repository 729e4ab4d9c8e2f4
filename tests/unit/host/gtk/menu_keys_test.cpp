// Accelerator texts, and which key presses stand for an accelerator: by the typed character or
// by the physical key, with exactly the accelerator's modifiers.
#include "host/src/gtk/menu_keys.hpp"

#include <gtest/gtest.h>

#include "host/menu.hpp"

namespace {

using host::Accelerator;

// Each case pairs a text with the Accelerator that host::parse_accelerator should give, or nullopt
// when the text is refused. Modifier words match in any letter case, and the key comes out lower
// case: "commandorcontrol+SHIFT+n" gives ctrl, shift and 'n', and a bare "Q" gives 'q' with no
// modifiers. The cases refuse an empty text, a missing key, a named key such as F4, an unknown
// modifier, a space as the key, and an empty part between two plus signs.
TEST(MenuAccelerators, ParseTheFrameworkTextForm) {
  struct Case {
    const char* text;
    std::optional<Accelerator> expected;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Q", Accelerator{.ctrl = true, .key = 'q'}},
      {"CmdOrCtrl+Shift+1", Accelerator{.ctrl = true, .shift = true, .key = '1'}},
      {"CmdOrCtrl+,", Accelerator{.ctrl = true, .key = ','}},
      {"CmdOrCtrl+.", Accelerator{.ctrl = true, .key = '.'}},
      {"commandorcontrol+SHIFT+n", Accelerator{.ctrl = true, .shift = true, .key = 'n'}},
      {"Ctrl+Alt+Super+k", Accelerator{.ctrl = true, .alt = true, .super = true, .key = 'k'}},
      {"Q", Accelerator{.key = 'q'}},
      {"", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"CmdOrCtrl+F4", std::nullopt},
      {"Hyper+Q", std::nullopt},
      {"CmdOrCtrl+ ", std::nullopt},
      {"CmdOrCtrl++Q", std::nullopt},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE tags any failure inside the loop with the case's text, so the report names the
    // text that broke.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(host::parse_accelerator(c.text), c.expected);
  }
}

// A KeyPress is written as ctrl, shift and alt flags, a fourth flag, then the typed character and
// the physical key's character. The Ctrl+Alt+N case shows the third flag is alt, and the US-layout
// case shows the typed '!' comes before the physical '1'.
TEST(MenuAccelerators, KeyPressesMatchByTypedOrPhysicalKey) {
  const Accelerator ctrl_shift_1{.ctrl = true, .shift = true, .key = '1'};
  const Accelerator ctrl_n{.ctrl = true, .key = 'n'};
  const Accelerator ctrl_shift_n{.ctrl = true, .shift = true, .key = 'n'};
  const Accelerator ctrl_comma{.ctrl = true, .key = ','};
  struct Case {
    const char* what;
    Accelerator accelerator;
    host::gtk::KeyPress press;
    bool matches;
  };
  // A press matches when its modifiers equal the accelerator's exactly and either character equals
  // the key. Ctrl+Shift+1 on a US layout types '!' but matches through the physical '1'. Caps Lock
  // types 'N' without Shift and still matches Ctrl+N through the physical 'n'. Ctrl+Shift+N does
  // not match Ctrl+N because Shift is extra. A press with neither character (0, 0) matches
  // nothing.
  const Case cases[] = {
      {"US layout: Ctrl+Shift+1 types !",
       ctrl_shift_1,
       {true, true, false, false, U'!', U'1'},
       true},
      {"a layout where 1 needs Shift types 1",
       ctrl_shift_1,
       {true, true, false, false, U'1', U'&'},
       true},
      {"Ctrl+1 without Shift", ctrl_shift_1, {true, false, false, false, U'1', U'1'}, false},
      {"Ctrl+N", ctrl_n, {true, false, false, false, U'n', U'n'}, true},
      {"Ctrl+Shift+N is not Ctrl+N", ctrl_n, {true, true, false, false, U'N', U'n'}, false},
      {"Ctrl+Shift+N types N", ctrl_shift_n, {true, true, false, false, U'N', U'n'}, true},
      {"Caps Lock: Ctrl+N types N", ctrl_n, {true, false, false, false, U'N', U'n'}, true},
      {"Ctrl+Alt+N is not Ctrl+N", ctrl_n, {true, false, true, false, U'n', U'n'}, false},
      {"N alone", ctrl_n, {false, false, false, false, U'n', U'n'}, false},
      {"Ctrl+,", ctrl_comma, {true, false, false, false, U',', U','}, true},
      {"Ctrl+. is not Ctrl+,", ctrl_comma, {true, false, false, false, U'.', U'.'}, false},
      {"a key without a character", ctrl_n, {true, false, false, false, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::gtk::accelerator_matches(c.accelerator, c.press), c.matches);
  }
}

}  // namespace
