// Session ids, their directory names and the names of part files.
#include <gtest/gtest.h>

#include "core/recording/parts.hpp"
#include "core/recording/session_id.hpp"

namespace {

// dir_name is what the sanitizer gives even for ids that are refused.
struct IdCase {
  std::string id;
  bool valid;
  std::string dir_name;
};

TEST(SessionId, ValidityAndDirectoryName) {
  // An id is valid only if it holds at least one ASCII letter or digit. Each other character,
  // whether a whole UTF-8 sequence or a stray byte, becomes one "_". For example, "a/../b" maps
  // a,/,.,.,/,b to "a____b", with no slash left.
  const IdCase cases[] = {
      {"", false, ""},
      {"___", false, "___"},
      {"-.-", false, "___"},
      {"é", false, "_"},
      {"_a", true, "_a"},
      {"é1", true, "_1"},          // one character, not two bytes
      {"a/../b", true, "a____b"},  // cannot leave "recordings"
      {"a-b", true, "a_b"},
      {"a.b", true, "a_b"},
      {"日本x", true, "__x"},
      {"😀9", true, "_9"},                       // four-byte character
      {std::string("\xff") + "a", true, "_a"},  // a stray byte is one character
      {"rec_0123abcdEF", true, "rec_0123abcdEF"},
      {"Z", true, "Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("id: " + c.id);
    EXPECT_EQ(core::is_valid_session_id(c.id), c.valid);
    EXPECT_EQ(core::sanitize_session_id(c.id), c.dir_name);
  }
}

// The path joins the data directory, "recordings" and the sanitized name.
TEST(SessionId, SessionDirIsBelowRecordings) {
  EXPECT_EQ(core::session_dir("/data", "a/../b"), std::filesystem::path("/data/recordings/a____b"));
}

TEST(PartNumber, AcceptsOnlyUnsignedDecimalStemsWithPartExtension) {
  // Accepted: one optional "+", ASCII digits with any number of leading zeros, a value up to
  // 4294967295, and an extension of exactly lowercase "part".
  const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
      {"0.part", 0u},
      {"17.part", 17u},
      {"007.part", 7u},
      {"+7.part", 7u},
      {"4294967295.part", 4294967295u},
      {"00000000000000000004294967295.part", 4294967295u},
      {"4294967296.part", std::nullopt},
      {"99999999999999999999999.part", std::nullopt},
      {"-1.part", std::nullopt},
      {"++7.part", std::nullopt},
      {"+.part", std::nullopt},
      {"x.part", std::nullopt},
      {".part", std::nullopt},
      {"..part", std::nullopt},
      {"5.PART", std::nullopt},
      {"5.part.bak", std::nullopt},
      {"5.partx", std::nullopt},
      {"5", std::nullopt},
      {"1.5.part", std::nullopt},
      {" 5.part", std::nullopt},
      {"\xef\xbc\x91.part", std::nullopt},  // a full-width digit is not an ASCII digit
  };
  for (const auto& [name, number] : cases) {
    SCOPED_TRACE("name: " + name);
    EXPECT_EQ(core::part_number(name), number);
  }
}

// A name that starts with its only dot has no extension. A dot at the end gives an empty
// extension, not none.
TEST(FileExtension, FollowsTheLastDotUnlessItLeadsTheName) {
  EXPECT_EQ(core::file_extension("x.part"), "part");
  EXPECT_EQ(core::file_extension("a.b.part"), "part");
  EXPECT_EQ(core::file_extension(".part"), std::nullopt);
  EXPECT_EQ(core::file_extension("part"), std::nullopt);
  EXPECT_EQ(core::file_extension("x."), "");
}

}  // namespace
