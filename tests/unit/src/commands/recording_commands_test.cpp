// The recording commands as the page calls them: argument errors come first, then the store.
#include <gtest/gtest.h>

#include <fstream>

#include "core/recording/live.hpp"
#include "src/commands/commands.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using host::Json;
using quorix_test::call;
using quorix_test::rejection_of;

// The fixture points the app's data folder at a fresh temporary folder, so recordings() is where
// the store keeps sessions.
class RecordingCommands : public ::testing::Test {
 protected:
  RecordingCommands() { app_.use_data_dir(data_.path()); }
  quorix_test::TempDir data_;
  quorix_test::FakeApp app_;
  fs::path recordings() const { return data_.path() / "recordings"; }
};

// Each rejected call must leave no recordings folder, which shows the arguments are decoded before
// the store is touched.
TEST_F(RecordingCommands, BadArgumentsRejectBeforeAnyFileExists) {
  struct Case {
    std::string name;
    Json args;
    std::string error_start;
  };
  const std::string seq_error = "invalid args `seq` for command `recording_write_chunk`: ";
  // seq must be a whole number from 0 to 2^32 - 1: 4294967296 is one past the largest, 1.5 and "3"
  // have the wrong type, and a missing seq also fails with the seq message.
  const Case cases[] = {
      {"seq -1", {{"sessionId", "s"}, {"seq", -1}, {"bytes", {1}}}, seq_error},
      {"seq 2^32", {{"sessionId", "s"}, {"seq", 4294967296u}, {"bytes", {1}}}, seq_error},
      {"seq 1.5", {{"sessionId", "s"}, {"seq", 1.5}, {"bytes", {1}}}, seq_error},
      {"seq as text", {{"sessionId", "s"}, {"seq", "3"}, {"bytes", {1}}}, seq_error},
      {"no seq", {{"sessionId", "s"}, {"bytes", {1}}}, seq_error},
      // The id is checked only after every argument was read.
      {"invalid id and bad seq", {{"sessionId", "___"}, {"seq", -1}, {"bytes", {}}}, seq_error},
      {"byte 256",
       {{"sessionId", "s"}, {"seq", 0}, {"bytes", {1, 256}}},
       "invalid args `bytes` for command `recording_write_chunk`: "},
      {"bytes as text",
       {{"sessionId", "s"}, {"seq", 0}, {"bytes", "AAEC"}},
       "invalid args `bytes` for command `recording_write_chunk`: "},
      {"id as number",
       {{"sessionId", 7}, {"seq", 0}, {"bytes", {}}},
       "invalid args `sessionId` for command `recording_write_chunk`: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error =
        rejection_of(call(app_, app::run_recording_write_chunk, "recording_write_chunk", c.args));
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
    EXPECT_FALSE(fs::exists(recordings()));
  }
  // A negative durationMs is refused before the store is touched, the same as for the chunk
  // command.
  const std::string meta_error = rejection_of(
      call(app_, app::run_recording_write_meta, "recording_write_meta",
           {{"sessionId", "s"}, {"noteId", "n"}, {"durationMs", -5}, {"startedAt", 0}}));
  EXPECT_TRUE(
      meta_error.starts_with("invalid args `durationMs` for command `recording_write_meta`"))
      << meta_error;
  EXPECT_FALSE(fs::exists(recordings()));
}

// The id check answers the bare code INVALID_SESSION_ID without the "invalid args" prefix; the
// empty id, "___" and "-.-" are all refused by it.
TEST_F(RecordingCommands, InvalidIdIsAnsweredByEveryCommandThatTakesOne) {
  const Json id = {{"sessionId", "-.-"}};
  EXPECT_EQ(rejection_of(call(app_, app::run_recording_write_chunk, "recording_write_chunk",
                              {{"sessionId", ""}, {"seq", 0}, {"bytes", Json::array()}})),
            "INVALID_SESSION_ID");
  EXPECT_EQ(rejection_of(
                call(app_, app::run_recording_write_meta, "recording_write_meta",
                     {{"sessionId", "___"}, {"noteId", "n"}, {"durationMs", 0}, {"startedAt", 0}})),
            "INVALID_SESSION_ID");
  EXPECT_EQ(rejection_of(call(app_, app::run_recording_read_session, "recording_read_session", id)),
            "INVALID_SESSION_ID");
  EXPECT_EQ(rejection_of(call(app_, app::run_recording_discard, "recording_discard", id)),
            "INVALID_SESSION_ID");
}

TEST_F(RecordingCommands, ARecordingRoundTrip) {
  auto listed =
      call(app_, app::run_recording_list_sessions, "recording_list_sessions", Json::object());
  // The listing answers OrderedJson, whose dump keeps insertion order; an empty store gives "[]".
  EXPECT_EQ(std::get<host::OrderedJson>(listed).dump(), "[]");

  EXPECT_EQ(std::get<Json>(call(app_, app::run_recording_write_meta, "recording_write_meta",
                                {{"sessionId", "rec_1"},
                                 {"noteId", "abc"},
                                 {"durationMs", 0},
                                 {"startedAt", 1733821200000}})),
            nullptr);
  // Chunks are written out of order (1, 0, 10) and each holds its own seq and then 255, so the
  // read back below shows them joined in ascending seq order whatever order they were written in.
  for (std::uint32_t seq : {1u, 0u, 10u}) {
    auto done = call(app_, app::run_recording_write_chunk, "recording_write_chunk",
                     {{"sessionId", "rec_1"}, {"seq", seq}, {"bytes", {seq, 255}}});
    ASSERT_TRUE(std::holds_alternative<Json>(done)) << rejection_of(done);
    EXPECT_EQ(std::get<Json>(done), nullptr);
  }
  // A second write_meta for the same session replaces the first, so the listing shows durationMs
  // 15000.
  call(app_, app::run_recording_write_meta, "recording_write_meta",
       {{"sessionId", "rec_1"},
        {"noteId", "abc"},
        {"durationMs", 15000},
        {"startedAt", 1733821200000}});

  listed = call(app_, app::run_recording_list_sessions, "recording_list_sessions", Json::object());
  // The page gets the members in this order, not in key byte order.
  EXPECT_EQ(std::get<host::OrderedJson>(listed).dump(),
            R"([{"sessionId":"rec_1","noteId":"abc","durationMs":15000,)"
            R"("startedAt":1733821200000}])");

  auto audio = call(app_, app::run_recording_read_session, "recording_read_session",
                    {{"sessionId", "rec_1"}});
  ASSERT_TRUE(std::holds_alternative<host::Bytes>(audio)) << rejection_of(audio);
  EXPECT_EQ(std::get<host::Bytes>(audio), (host::Bytes{0, 255, 1, 255, 10, 255}));

  // Discard answers null both times, so discarding a session that is already gone is not an error.
  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_EQ(std::get<Json>(call(app_, app::run_recording_discard, "recording_discard",
                                  {{"sessionId", "rec_1"}})),
              nullptr);
  }
  // Once discarded, reading fails when the session folder is listed, and the error starts with
  // "read_session: read_dir failed: ".
  const std::string gone = rejection_of(call(app_, app::run_recording_read_session,
                                             "recording_read_session", {{"sessionId", "rec_1"}}));
  EXPECT_TRUE(gone.starts_with("read_session: read_dir failed: ")) << gone;
}

// The session's system track goes into its metadata; the listing names the file beside what a
// recovery needs, once the file is there. A malformed `system` is an argument error.
TEST_F(RecordingCommands, TheSystemTrackIsKeptForARecovery) {
  // The ranges are given as integers here but come back in the listing as 1.0 and 2.0, so they are
  // kept as floating point numbers.
  const Json meta{
      {"sessionId", "rec_s"},
      {"noteId", "n"},
      {"durationMs", 8000},
      {"startedAt", 7},
      {"system", {{"offsetMs", 35}, {"mutedRanges", {{1, 2}}}, {"pausedRanges", {{3, 5.5}}}}}};
  ASSERT_EQ(std::get<Json>(call(app_, app::run_recording_write_meta, "recording_write_meta", meta)),
            nullptr);
  call(app_, app::run_recording_write_chunk, "recording_write_chunk",
       {{"sessionId", "rec_s"}, {"seq", 0}, {"bytes", {1}}});
  auto listing = [&] {
    return std::get<host::OrderedJson>(call(app_, app::run_recording_list_sessions,
                                            "recording_list_sessions", Json::object()))
        .dump();
  };
  // Without "system.wav" there is nothing to mix: the entry stays as an old session's.
  EXPECT_EQ(listing(), R"([{"sessionId":"rec_s","noteId":"n","durationMs":8000,"startedAt":7}])");
  const fs::path wav = recordings() / "rec_s" / "system.wav";
  // Four bytes at this path are enough for the listing entry to gain its system member, with the
  // full path of the file.
  std::ofstream(wav) << "RIFF";
  EXPECT_EQ(listing(),
            R"([{"sessionId":"rec_s","noteId":"n","durationMs":8000,"startedAt":7,)"
            R"("system":{"path":")" +
                wav.string() +
                R"(","offsetMs":35,"mutedRanges":[[1.0,2.0]],"pausedRanges":[[3.0,5.5]]}}])");

  // Three malformed shapes: text in place of an object, offsetMs as text, and a paused range with
  // one number instead of two.
  for (const Json& bad :
       {Json("x"), Json{{"offsetMs", "35"}}, Json{{"offsetMs", 1}, {"pausedRanges", {{1}}}}}) {
    Json args = meta;
    args["system"] = bad;
    const std::string error =
        rejection_of(call(app_, app::run_recording_write_meta, "recording_write_meta", args));
    EXPECT_TRUE(error.starts_with("invalid args `system` for command `recording_write_meta`: "))
        << error;
  }
  Json without = meta;
  // A null system clears the stored track, so the entry goes back to the shape without a system
  // member.
  without["system"] = nullptr;
  EXPECT_EQ(
      std::get<Json>(call(app_, app::run_recording_write_meta, "recording_write_meta", without)),
      nullptr);
  EXPECT_EQ(listing(), R"([{"sessionId":"rec_s","noteId":"n","durationMs":8000,"startedAt":7}])");
}

TEST_F(RecordingCommands, CommandsFollowTheDataDirectoryInUse) {
  call(app_, app::run_recording_write_chunk, "recording_write_chunk",
       {{"sessionId", "s"}, {"seq", 0}, {"bytes", {1}}});
  quorix_test::TempDir moved;
  // The copy carries chunk 0 to the new folder; after the switch, chunk 1 must land only there and
  // the read must join both.
  fs::copy(data_.path(), moved.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  app_.use_data_dir(moved.path());
  call(app_, app::run_recording_write_chunk, "recording_write_chunk",
       {{"sessionId", "s"}, {"seq", 1}, {"bytes", {2}}});
  auto audio =
      call(app_, app::run_recording_read_session, "recording_read_session", {{"sessionId", "s"}});
  EXPECT_EQ(std::get<host::Bytes>(audio), (host::Bytes{1, 2}));
  // The old folder must not gain chunk 1, so the commands follow use_data_dir and keep no path
  // cached from before.
  EXPECT_FALSE(fs::exists(data_.path() / "recordings" / "s" / "1.part"));
}

TEST_F(RecordingCommands, FlushDoneAlwaysAnswersNullAndClearsLive) {
  auto is_live = [&] {
    return std::get<Json>(
        call(app_, app::run_recording_is_live, "recording_is_live", Json::object()));
  };
  call(app_, app::run_recording_set_live, "recording_set_live", {{"live", true}});
  // The set call is made first so that the answer from flush_done has a live flag to clear.
  EXPECT_EQ(is_live(), Json(true));  // every window asks here before it records
  EXPECT_EQ(std::get<Json>(
                call(app_, app::run_recording_flush_done, "recording_flush_done", Json::object())),
            nullptr);
  // flush_done clears the flag in the shared LiveRecording state, which is what is_live then
  // reports.
  EXPECT_FALSE(app_.state<core::LiveRecording>().is_live());
  EXPECT_EQ(is_live(), Json(false));
}

}  // namespace
