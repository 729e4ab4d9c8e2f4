// The recording store over a temporary data directory.
#include "core/recording/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/recording/parts.hpp"
#include "core/recording/session_id.hpp"
#include "tests/unit/support/expected.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

using quorix_test::error_of;
namespace fs = std::filesystem;
using quorix_test::read_file;
using quorix_test::write_file;

// Converts between text and the byte vectors the store writes and returns.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

class Store : public ::testing::Test {
 protected:
  // Joins raw names without sanitizing, so tests pass names that are already in directory form.
  fs::path recordings() const { return data_.path() / "recordings"; }
  fs::path session(std::string_view name) const { return recordings() / name; }
  // Turns a failure into "<error: ...>" so audio and error text can be compared as one string.
  std::string read_back(std::string_view id) const {
    auto audio = core::read_session_audio(data_.path(), id);
    return audio ? text(*audio) : "<error: " + audio.error() + ">";
  }
  quorix_test::TempDir data_;
};

// Each operation refuses these ids, which hold no ASCII letter or digit, with the same code before
// touching the disk, so "recordings" is never created.
TEST_F(Store, InvalidIdsAreRefusedByEveryOperationAndTouchNothing) {
  for (std::string id : {"", "___", "-.-"}) {
    SCOPED_TRACE("id: " + id);
    EXPECT_EQ(error_of(core::write_session_chunk(data_.path(), id, 0, bytes("x"))),
              "INVALID_SESSION_ID");
    EXPECT_EQ(error_of(core::write_session_meta(data_.path(), id, "n", 0, 0)),
              "INVALID_SESSION_ID");
    EXPECT_EQ(error_of(core::read_session_audio(data_.path(), id)), "INVALID_SESSION_ID");
    EXPECT_EQ(error_of(core::discard_session(data_.path(), id)), "INVALID_SESSION_ID");
  }
  EXPECT_FALSE(fs::exists(recordings()));
}

// Each chunk becomes "<seq>.part". If writing seq 3 again did not replace the whole file, "first"
// then "2nd" would leave "2ndst". The empty chunk 4 still makes an empty file, and read-back joins
// 0, 3, 4 and 4294967295 in that order.
TEST_F(Store, ChunksAreWholeFilesNamedBySeq) {
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "_a", 0, bytes("zero")));
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "_a", 4294967295u, bytes("max")));
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "_a", 3, bytes("first")));
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "_a", 3, bytes("2nd")));  // shorter
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "_a", 4, {}));
  EXPECT_EQ(read_file(session("_a") / "0.part"), "zero");
  EXPECT_EQ(read_file(session("_a") / "4294967295.part"), "max");
  EXPECT_EQ(read_file(session("_a") / "3.part"), "2nd");
  EXPECT_TRUE(fs::exists(session("_a") / "4.part"));
  EXPECT_EQ(fs::file_size(session("_a") / "4.part"), 0u);
  EXPECT_EQ(read_back("_a"), "zero2ndmax");
}

TEST_F(Store, NewFoldersAndFilesGetTheUsualPermissionsBeforeTheMask) {
  // With umask 022, the checks below expect 0777 & ~022 = 0755 for folders and 0666 & ~022 = 0644
  // for files. The old mask is restored straight after the write.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "p", 1, bytes("x")));
  ::umask(old_mask);
  EXPECT_EQ(fs::status(recordings()).permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(session("p")).permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(session("p") / "1.part").permissions(), fs::perms(0644));
}

// Both ids sanitize to "a_b", so chunks 0 and 1 share one folder and either id reads both.
TEST_F(Store, IdsThatSanitizeAlikeShareOneDirectory) {
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "a-b", 0, bytes("A")));
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "a.b", 1, bytes("B")));
  EXPECT_EQ(read_back("a_b"), "AB");
  EXPECT_EQ(read_back("a-b"), "AB");
}

// Parts sort by number, not by text, so "10" comes after "9". Names that part_number refuses,
// including one over 32 bits, are left out of the audio.
TEST_F(Store, PartsPlayInNumericOrderAndOddNamesAreIgnored) {
  for (std::string name : {"10.part", "9.part", "2.part", "-1.part", "x.part", ".part", "5.PART",
                           "5.part.bak", "4294967296.part", "meta.json", "system.wav"}) {
    write_file(session("s") / name, "[" + name + "]");
  }
  EXPECT_EQ(read_back("s"), "[2.part][9.part][10.part]");
}

// Thirty-one files read as part 7: "+7.part" and "7.part" with 0 to 29 leading zeros. Their
// expected order is taken from the directory listing, and the parts list and the audio must keep
// it.
TEST_F(Store, EqualNumbersAreAllKeptInListingOrder) {
  // Enough equal numbers that an unstable sort would reorder them (small ranges sort stably).
  std::vector<std::string> written{"6.part", "+7.part", "8.part"};
  for (int zeros = 0; zeros < 30; ++zeros) written.push_back(std::string(zeros, '0') + "7.part");
  for (const std::string& name : written) write_file(session("s") / name, "[" + name + "]");
  auto listed = core::list_dir_names(session("s"));
  ASSERT_TRUE(listed);
  std::vector<std::string> sevens;
  std::ranges::copy_if(*listed, std::back_inserter(sevens),
                       [](const std::string& n) { return core::part_number(n) == 7u; });
  ASSERT_EQ(sevens.size(), 31u);
  auto parts = core::list_session_parts(session("s"));
  ASSERT_TRUE(parts);
  std::vector<std::string> names;
  for (const auto& p : *parts) names.push_back(p.filename().string());
  std::vector<std::string> expected{"6.part"};
  expected.insert(expected.end(), sevens.begin(), sevens.end());
  expected.push_back("8.part");
  EXPECT_EQ(names, expected);
  std::string audio;
  for (const std::string& name : expected) audio += "[" + name + "]";
  EXPECT_EQ(read_back("s"), audio);
}

TEST_F(Store, ReadBackErrors) {
  // A missing session fails at the directory read, and the text carries the system's message.
  const std::string missing = read_back("never");
  EXPECT_TRUE(missing.starts_with("<error: read_session: read_dir failed: No such file"))
      << missing;
  // The kind of a part entry does not matter when listing; reading a folder fails.
  write_file(session("d") / "1.part", "one");
  // A folder named "3.part" is listed as a part, so reading it fails.
  fs::create_directories(session("d") / "3.part");
  EXPECT_EQ(core::list_session_parts(session("d"))->size(), 2u);
  EXPECT_EQ(read_back("d"), "<error: read_session: read part failed: Is a directory>");
}

TEST_F(Store, WriteErrorsNameTheStep) {
  // A plain file where "recordings" belongs makes both writers fail at folder creation. It is
  // removed before the next steps.
  write_file(data_.path() / "recordings", "a plain file where the folder belongs");
  auto chunk = core::write_session_chunk(data_.path(), "s", 0, bytes("x"));
  EXPECT_TRUE(chunk.error().starts_with("write_chunk: create_dir_all failed: ")) << chunk.error();
  auto meta = core::write_session_meta(data_.path(), "s", "n", 0, 0);
  EXPECT_TRUE(meta.error().starts_with("write_meta: create_dir_all failed: ")) << meta.error();
  fs::remove(data_.path() / "recordings");

  // A folder in the place of "3.part" makes the chunk write fail.
  fs::create_directories(session("s") / "3.part");
  EXPECT_EQ(error_of(core::write_session_chunk(data_.path(), "s", 3, bytes("x"))),
            "write_chunk: write failed: Is a directory");

  // A non-empty folder named "meta.json" makes the final rename fail.
  write_file(session("u") / "meta.json" / "inside", "keeps the folder from being replaced");
  auto renamed = core::write_session_meta(data_.path(), "u", "n", 0, 0);
  EXPECT_TRUE(renamed.error().starts_with("write_meta: rename failed: ")) << renamed.error();
  // The failed writes leave no temporary file behind.
  for (const char* name : {"s", "u"}) {
    // Each folder holds only the entry that was put there to block the write, so no temporary file
    // was left.
    EXPECT_EQ(core::list_dir_names(session(name))->size(), 1u) << name;
  }
}

TEST_F(Store, MetaIsReplacedWholeThroughTheTemporaryFile) {
  // No sessions before the first write. The meta write creates the session folder under the
  // sanitized name "rec_1".
  EXPECT_EQ(core::list_sessions(data_.path()).size(), 0u);
  ASSERT_TRUE(core::write_session_meta(data_.path(), "rec-1", "abc", 0, 1733821200000));
  EXPECT_TRUE(fs::is_directory(session("rec_1")));
  // The second write replaces the first; only meta.json stays, with the new duration.
  ASSERT_TRUE(core::write_session_meta(data_.path(), "rec-1", "abc", 15000, 1733821200000));
  EXPECT_EQ(read_file(session("rec_1") / "meta.json"),
            R"({"durationMs":15000,"noteId":"abc","startedAt":1733821200000})");
  EXPECT_EQ(core::list_dir_names(session("rec_1")), std::vector<std::string>{"meta.json"});
}

struct ListingCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // path below "recordings", content
  // The page gets members in the order sessionId, noteId, durationMs, startedAt, and OrderedJson
  // keeps that order in the dump.
  std::string expected;  // the listing as compact JSON, members in the order the page gets them
};

TEST_F(Store, ListingTable) {
  const std::string meta = R"({"durationMs":15000,"noteId":"abc","startedAt":1733821200000})";
  // A folder is a session when it holds a name with the "part" extension, "x.part" included. A
  // lone meta.json, a plain file, and a folder without parts are skipped. Unreadable meta gives
  // nulls, while meta with extra members keeps what it has. Names that are not UTF-8, temporary
  // part files and ".discarded-" folders are never sessions.
  const ListingCase cases[] = {
      {"no recordings folder", {}, "[]"},
      {"meta and a part",
       {{"rec_abc/0.part", "x"}, {"rec_abc/meta.json", meta}},
       R"([{"sessionId":"rec_abc","noteId":"abc","durationMs":15000,"startedAt":1733821200000}])"},
      {"only x.part counts as a part",
       {{"s/x.part", ""}},
       R"([{"sessionId":"s","noteId":null,"durationMs":null,"startedAt":null}])"},
      {"only meta.json is not listed", {{"s/meta.json", meta}}, "[]"},
      {"a plain file is skipped", {{"0.part", "x"}}, "[]"},
      {"a part-less folder is skipped", {{"s/5.PART", "x"}, {"s/system.wav", "x"}}, "[]"},
      {"meta that is not JSON",
       {{"s/1.part", ""}, {"s/meta.json", "not json"}},
       R"([{"sessionId":"s","noteId":null,"durationMs":null,"startedAt":null}])"},
      {"meta with a fractional duration",
       {{"s/1.part", ""}, {"s/meta.json", R"({"noteId":"n","durationMs":1.5,"startedAt":2})"}},
       R"([{"sessionId":"s","noteId":null,"durationMs":null,"startedAt":null}])"},
      {"meta with extra members shows what it has",
       {{"s/1.part", ""}, {"s/meta.json", R"({"noteId":"n","title":"t","startedAt":2})"}},
       R"([{"sessionId":"s","noteId":"n","durationMs":null,"startedAt":2}])"},
      {"meta with a folder in its place",
       {{"s/1.part", ""}, {"s/meta.json/x", ""}},
       R"([{"sessionId":"s","noteId":null,"durationMs":null,"startedAt":null}])"},
      {"a name that is not UTF-8 is skipped", {{"s\xff/1.part", ""}}, "[]"},
      {"a temporary part file a killed writer left is not a part",
       {{"s/0.part.tmp-a1B2c3", "half"}},
       "[]"},
      {"a folder a killed discard left is not a session",
       {{".discarded-s-a1B2c3/0.part", "x"}},
       "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty recordings folder.
    fs::remove_all(recordings());
    for (const auto& [path, content] : c.files) write_file(recordings() / path, content);
    host::OrderedJson listing = host::OrderedJson::array();
    for (const auto& s : core::list_sessions(data_.path())) {
      listing.push_back(core::session_summary_json(s));
    }
    EXPECT_EQ(listing.dump(), c.expected);
  }
}

TEST_F(Store, LeftoversOfKilledWritersAndDiscardsAreNeverRead) {
  // Leftovers of a killed discard and a half-written temporary part sit beside a whole part.
  // Listing and read-back must see only "0.part".
  write_file(recordings() / ".discarded-gone-a1B2c3" / "0.part", "x");
  write_file(session("s") / "0.part", "whole");
  write_file(session("s") / "1.part.tmp-a1B2c3", "half");
  auto sessions = core::list_sessions(data_.path());
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].session_id, "s");
  EXPECT_EQ(read_back("s"), "whole");
  // The listing removes what a killed discard left.
  EXPECT_EQ(core::list_dir_names(recordings()), std::vector<std::string>{"s"});
}

// A symlinked session folder is listed and read through the link. A session whose only part is
// "x.part" reads back as empty text, because part_number refuses that name.
TEST_F(Store, ListingFollowsLinkedSessionFoldersAndReadsXPartAsEmpty) {
  write_file(data_.path() / "elsewhere" / "2.part", "two");
  fs::create_directories(recordings());
  fs::create_directory_symlink(data_.path() / "elsewhere", recordings() / "linked");
  write_file(session("only_x") / "x.part", "ignored by the read-back");
  auto sessions = core::list_sessions(data_.path());
  std::vector<std::string> ids;
  for (const auto& s : sessions) ids.push_back(s.session_id);
  std::ranges::sort(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"linked", "only_x"}));
  EXPECT_EQ(read_back("linked"), "two");
  EXPECT_EQ(read_back("only_x"), "");
}

// Discard removes the whole folder, including meta, temporary and system files, and leaves other
// sessions intact. Discarding again, or discarding an id that was never written, still succeeds.
TEST_F(Store, DiscardRemovesTheWholeSessionAndAMissingOneIsFine) {
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "gone", 0, bytes("x")));
  ASSERT_TRUE(core::write_session_meta(data_.path(), "gone", "n", 1, 2));
  write_file(session("gone") / "meta.json.tmp", "left over");
  write_file(session("gone") / "system.wav", "RIFF");
  ASSERT_TRUE(core::write_session_chunk(data_.path(), "kept", 0, bytes("y")));

  EXPECT_TRUE(core::discard_session(data_.path(), "gone"));
  EXPECT_FALSE(fs::exists(session("gone")));
  EXPECT_EQ(core::list_dir_names(recordings()), std::vector<std::string>{"kept"});
  EXPECT_TRUE(core::discard_session(data_.path(), "gone"));
  EXPECT_TRUE(core::discard_session(data_.path(), "never-written"));
  EXPECT_EQ(read_back("kept"), "y");
}

}  // namespace
