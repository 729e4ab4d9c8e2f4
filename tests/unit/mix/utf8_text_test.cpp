#include "core/mix/utf8_text.hpp"

#include <gtest/gtest.h>

namespace core {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Lossy, IllFormedSequencesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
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
  std::string cut = first_characters(five_hundred, 300);
  EXPECT_EQ(cut.size(), 900u);
  EXPECT_EQ(cut, five_hundred.substr(0, 900));
  EXPECT_EQ(first_characters("a错\xF0\x9F\x98\x80z", 3), "a错\xF0\x9F\x98\x80");
  EXPECT_EQ(first_characters("short", 300), "short");
  EXPECT_EQ(first_characters("abc", 0), "");
}

}  // namespace
}  // namespace core
