// Clipboard bytes as text: UTF-8 as it is, UTF-16 by its charset, byte-order mark or zero bytes,
// and U+FFFD for what is ill-formed.
#include "host/src/gtk/clipboard_text.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// The s suffix keeps the embedded zero bytes, where a plain literal would end. UTF-16 is chosen by
// a byte-order mark, by zero bytes when there is no mark, or by the charset; a lone surrogate or
// an odd last byte each become one U+FFFD.
TEST(ClipboardText, DecodesTheFlavoursProgramsOffer) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* mime;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-8", "<b>é</b>", "text/html", "<b>é</b>"},
      {"UTF-8 with a charset", "<b>é</b>", "text/html;charset=utf-8", "<b>é</b>"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF<i>", "text/html", "<i>"},
      {"ill-formed UTF-8", "<b>\xFF</b>", "text/html", "<b>\uFFFD</b>"},
      {"UTF-16LE with a mark", "\xFF\xFE<\0b\0>\0\xE9\0"s, "text/html", "<b>é"},
      {"UTF-16BE with a mark", "\xFE\xFF\0<\0b\0>\0\xE9"s, "text/html", "<b>é"},
      {"UTF-16LE by its zero bytes", "<\0p\0>\0"s, "text/html", "<p>"},
      {"UTF-16 by the charset", "\x3D\xD8\x00\xDE"s, "text/html;charset=UTF-16", "😀"},
      {"a lone surrogate", "\xFF\xFE<\0\x00\xD8>\0"s, "text/html", "<\uFFFD>"},
      {"an odd byte at the end", "\xFF\xFE<\0>"s, "text/html", "<\uFFFD"},
      {"nothing", "", "text/html", ""},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE names the row in any failure.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::gtk::clipboard_text_from_bytes(c.bytes, c.mime), c.text);
  }
}

}  // namespace
