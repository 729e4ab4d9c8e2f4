// UTF-8 validity, trimming by Unicode white space, repair of ill-formed bytes and counting
// characters.
#include "core/support/utf8.hpp"

#include <gtest/gtest.h>

namespace core {
namespace {

// Each case pairs a byte string with whether it is well-formed; an embedded NUL still counts as
// valid, while overlong forms, surrogates, values past the top code point, cut-off sequences and
// lone continuation bytes do not.
TEST(Utf8, AcceptsWellFormedAndRejectsMalformed) {
  struct Case {
    std::string bytes;
    bool valid;
  };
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
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, SequenceLengthAtAPosition) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF\xE4\xB8";
  const std::size_t expected[] = {1, 2, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 0};
  // The expected table has one entry per byte: the length where a whole sequence starts there, and
  // zero on continuation bytes and where no whole sequence can start.
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(utf8_sequence_length(text, i), expected[i]) << "at " << i;
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_whitespace(" \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(trim_unicode_whitespace("\u3000\u00a0\u2028key\u205f\u0085"), "key");
  // A zero-width space is not white space, so trimming leaves it in place.
  EXPECT_EQ(trim_unicode_whitespace("\u200bkey"), "\u200bkey");  // zero width: not space
  EXPECT_EQ(trim_unicode_whitespace("   "), "");
  EXPECT_EQ(trim_unicode_whitespace("中文"), "中文");
}

TEST(Utf8, PathDisplayReplacesInvalidBytes) {
  // The string literal is split so that "b" is not read as part of the hexadecimal escape.
  EXPECT_EQ(path_display_text("/tmp/a\xFF"
                              "b"),
            "/tmp/a\uFFFDb");
  EXPECT_EQ(path_display_text("/tmp/数据"), "/tmp/数据");
}

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Lossy, IllFormedSequencesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // A truncated but otherwise valid prefix becomes one replacement, while overlong, surrogate and
  // out-of-range sequences become one replacement per byte.
  const Case cases[] = {
      {"ascii", "Error opening input", "Error opening input"},
      {"chinese", "找不到文件", "找不到文件"},
      {"emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"lone byte",
       "a\xFF"
       "b",
       "a" + kFffd + "b"},
      {"stray continuation", "\x80\x80", kFffd + kFffd},
      {"truncated at end", "x\xE4\xB8", "x" + kFffd},
      {"truncated four-byte before ascii",
       "\xF0\x9F\x98"
       "x",
       kFffd + "x"},
      {"overlong", "\xC0\xAF", kFffd + kFffd},
      {"overlong three-byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
      {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.bytes), c.text);
  }
}

TEST(FirstCharacters, CountsCharactersNotBytes) {
  std::string five_hundred;
  for (int i = 0; i < 500; ++i) five_hundred += "错";
  // 500 three-byte characters cut at 300 characters gives 300 × 3 = 900 bytes, and the cut falls
  // on a character boundary.
  std::string cut = first_characters(five_hundred, 300);
  EXPECT_EQ(cut.size(), 900u);
  EXPECT_EQ(cut, five_hundred.substr(0, 900));
  // The four-byte emoji counts as one character, so three characters are 'a', the Chinese
  // character and the emoji.
  EXPECT_EQ(first_characters("a错\xF0\x9F\x98\x80z", 3), "a错\xF0\x9F\x98\x80");
  EXPECT_EQ(first_characters("short", 300), "short");
  EXPECT_EQ(first_characters("abc", 0), "");
}

}  // namespace
}  // namespace core
