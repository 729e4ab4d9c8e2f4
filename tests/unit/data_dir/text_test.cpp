// UTF-8 validity and trimming by Unicode white space.
#include "core/data_dir/text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, AcceptsWellFormedAndRejectsMalformed) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The explicit length 10 keeps the NUL byte inside the string, and a NUL counts as valid UTF-8.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"中文 é 😀", true},
      {std::string("nul\0inside", 10), true},
      {"\xFF", false},
      {"\xC0\x80", false},          // overlong zero
      {"\xE0\x80\xAF", false},      // overlong slash
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE4\xB8", false},          // cut short
      {"a\x80", false},             // lone continuation
  };
  for (const auto& c : cases) EXPECT_EQ(core::is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, SequenceLengthAtAPosition) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF\xE4\xB8";
  // Trace: 'a' gives 1, C3 starts a 2-byte sequence, E4 a 3-byte one and F0 a 4-byte one.
  // Continuation bytes give 0, as do FF and the final E4, which lacks its second continuation
  // byte.
  const std::size_t expected[] = {1, 2, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(core::utf8_sequence_length(text, i), expected[i]) << "at " << i;
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(core::trim_unicode_whitespace(" \t\r\n x y \v\f"), "x y");
  // U+3000, U+00A0, U+2028, U+205F and U+0085 are all trimmed as white space.
  EXPECT_EQ(core::trim_unicode_whitespace("\u3000\u00a0\u2028key\u205f\u0085"), "key");
  EXPECT_EQ(core::trim_unicode_whitespace("\u200bkey"), "\u200bkey");  // zero width: not space
  EXPECT_EQ(core::trim_unicode_whitespace("   "), "");
  EXPECT_EQ(core::trim_unicode_whitespace("中文"), "中文");
}

TEST(Utf8, PathDisplayReplacesInvalidBytes) {
  // The literal is split because \xFF followed directly by b would be read as one longer hex
  // escape.
  EXPECT_EQ(core::path_display_text("/tmp/a\xFF"
                                    "b"),
            "/tmp/a\uFFFDb");
  EXPECT_EQ(core::path_display_text("/tmp/数据"), "/tmp/数据");
}

}  // namespace
