// The metadata file's text and how it is read back.
#include "core/recording/meta.hpp"

#include <gtest/gtest.h>

namespace {

using core::StoredMeta;

// Keys come out sorted (durationMs, noteId, startedAt) with no spaces. The second case shows
// non-ASCII text written as raw UTF-8, embedded quotes escaped, and the largest 64-bit count
// written in full.
TEST(StoredMetaText, IsCompactWithKeysInByteOrder) {
  EXPECT_EQ(core::stored_meta_text("abc", 15000, 1733821200000),
            R"({"durationMs":15000,"noteId":"abc","startedAt":1733821200000})");
  EXPECT_EQ(core::stored_meta_text("笔记\"1\"", 0, 18446744073709551615u),
            "{\"durationMs\":0,\"noteId\":\"笔记\\\"1\\\"\",\"startedAt\":18446744073709551615}");
}

// A nullopt field means the member was absent, was null, or the whole text was refused.
struct ReadCase {
  std::string name;
  std::string text;
  std::optional<std::string> note_id;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint64_t> started_at;
};

TEST(ReadStoredMeta, Table) {
  const auto none = std::nullopt;
  // Unknown members are skipped whatever they hold, even when repeated. A repeated known member
  // refuses the file, even with the same value. The array form must have exactly three items in
  // the order noteId, durationMs, startedAt. Counts must be plain non-negative integers up to
  // 18446744073709551615, and one bad member empties all three fields.
  const ReadCase cases[] = {
      {"full object", R"({"durationMs":15000,"noteId":"abc","startedAt":1733821200000})", "abc",
       15000u, 1733821200000u},
      {"members in any order, white space around",
       " \n{ \"startedAt\" : 2 , \"noteId\":\"n\", \"durationMs\":1 }\r\n\t ", "n", 1u, 2u},
      {"extra members skipped whatever they hold",
       R"({"noteId":"n","extra":{"x":[1,2,{"y":-1.5}]},"extra":true,"durationMs":5})", "n", 5u,
       none},
      {"only noteId", R"({"noteId":"n"})", "n", none, none},
      {"nulls are absent", R"({"noteId":null,"durationMs":null,"startedAt":7})", none, none, 7u},
      {"empty object", "{}", none, none, none},
      {"largest counts", R"({"durationMs":18446744073709551615,"startedAt":0})", none,
       18446744073709551615u, 0u},
      {"array of three", R"(["n",3,4])", "n", 3u, 4u},
      {"array with nulls", R"([null,3,null])", none, 3u, none},
      {"non-ASCII note", "{\"noteId\":\"\xe7\xac\x94\"}", "\xe7\xac\x94", none, none},
      // Everything below makes the whole file unreadable.
      {"duration with a fraction", R"({"noteId":"n","durationMs":1.5,"startedAt":2})", none, none,
       none},
      {"negative count", R"({"noteId":"n","startedAt":-1})", none, none, none},
      {"count beyond 64 bits", R"({"noteId":"n","durationMs":18446744073709551616})", none, none,
       none},
      {"count as text", R"({"noteId":"n","durationMs":"5"})", none, none, none},
      {"note as number", R"({"noteId":5,"durationMs":5})", none, none, none},
      {"exponent form", R"({"noteId":"n","durationMs":1e3})", none, none, none},
      {"member given twice", R"({"noteId":"a","durationMs":1,"noteId":"b"})", none, none, none},
      {"member given twice, same value", R"({"durationMs":1,"durationMs":1})", none, none, none},
      {"trailing text", R"({"noteId":"n"} x)", none, none, none},
      {"two objects", R"({"noteId":"n"}{})", none, none, none},
      {"syntax error", R"({"noteId":"n",})", none, none, none},
      {"not JSON", "hello", none, none, none},
      {"empty file", "", none, none, none},
      {"array of two", R"(["n",3])", none, none, none},
      {"array of four", R"(["n",3,4,5])", none, none, none},
      {"array with a wrong type", R"([1,3,4])", none, none, none},
      {"top-level text", R"("n")", none, none, none},
      {"byte-order mark", "\xEF\xBB\xBF{\"noteId\":\"n\"}", none, none, none},
      {"invalid UTF-8 in a text", "{\"noteId\":\"\xff\"}", none, none, none},
      {"comment", "{\"noteId\":\"n\"} // c", none, none, none},
  };
  // Each case is read on its own; nothing carries over between them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StoredMeta meta = core::read_stored_meta(c.text);
    EXPECT_EQ(meta.note_id, c.note_id);
    EXPECT_EQ(meta.duration_ms, c.duration_ms);
    EXPECT_EQ(meta.started_at, c.started_at);
  }
}

// A backslash and a newline in the note id must be escaped on write and restored on read.
TEST(ReadStoredMeta, ReadsBackWhatIsWritten) {
  const StoredMeta meta = core::read_stored_meta(core::stored_meta_text("a\\b\n", 9, 10));
  EXPECT_EQ(meta.note_id, "a\\b\n");
  EXPECT_EQ(meta.duration_ms, 9u);
  EXPECT_EQ(meta.started_at, 10u);
}

// A recording with the computer's sound keeps what a recovery needs to mix it; a "system" member
// of another shape is skipped without costing the rest of the file.
TEST(StoredMetaSystemTrack, IsWrittenAfterTheOtherKeysAndReadBack) {
  // The braces give the offset, then the muted ranges, then the paused ranges, as the expected
  // text shows. Range ends are written with a decimal point (3 becomes 3.0), while the offset
  // stays an integer. "system" sorts after "startedAt", so it comes last.
  const core::SystemTrackMeta system{-40, {{1.5, 3}}, {{2, 6}}};
  const std::string text = core::stored_meta_text("n", 8000, 7, system);
  EXPECT_EQ(text,
            R"({"durationMs":8000,"noteId":"n","startedAt":7,)"
            R"("system":{"mutedRanges":[[1.5,3.0]],"offsetMs":-40,"pausedRanges":[[2.0,6.0]]}})");
  const StoredMeta read = core::read_stored_meta(text);
  EXPECT_EQ(read.note_id, "n");
  EXPECT_EQ(read.system, system);
  // Without a system track the text has no "system" member, and reading gives nullopt.
  EXPECT_EQ(core::read_stored_meta(core::stored_meta_text("n", 1, 2)).system, std::nullopt);

  // Each of these is refused as a system track: a fractional offset, a missing offset, a range of
  // one number, the array form, and null. The note and duration beside them still read.
  for (const char* member : {R"("system":{"offsetMs":1.5})", R"("system":{"mutedRanges":[]})",
                             R"("system":{"offsetMs":0,"pausedRanges":[[1]]})",
                             R"("system":[0,[],[]])", R"("system":null)"}) {
    SCOPED_TRACE(member);
    const StoredMeta skipped =
        core::read_stored_meta(std::string(R"({"noteId":"n","durationMs":5,)") + member + "}");
    EXPECT_EQ(skipped.note_id, "n");
    EXPECT_EQ(skipped.duration_ms, 5u);
    EXPECT_EQ(skipped.system, std::nullopt);
  }
  // Lists left out read as empty.
  EXPECT_EQ(core::read_stored_meta(R"({"system":{"offsetMs":12}})").system,
            (core::SystemTrackMeta{12, {}, {}}));
}

}  // namespace
