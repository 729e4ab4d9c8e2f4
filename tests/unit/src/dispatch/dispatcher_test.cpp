/*
 * Checks dispatch_command, which takes a host message, runs the body for a name in its table and
 * answers through the message's resolver. A name outside the table makes it return false without
 * answering, so the framework can handle that name. Argument decoding errors come back as
 * rejections naming the key and the command, missing app state is a rejection and not a stop, and
 * task commands answer from another thread. Call builds a message with a resolver, and the answer
 * is read from the Call afterwards.
 */
#include "src/dispatch/dispatcher.hpp"

#include <gtest/gtest.h>

#include "core/recording/live.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

using host::Json;
using quorix_test::Call;
using quorix_test::FakeApp;
using quorix_test::FakeAppOptions;
using quorix_test::rejection_of;

// Matching is exact: another case, one character more or less, or a space makes the name unknown.
TEST(Dispatcher, NamesOutsideTheTableAreLeftToTheFramework) {
  FakeApp app;
  for (const char* name :
       {"read_clipboard_richtext", "App_Data_Dir", "app_data_dir ", " app_data_dir", "", "app_data",
        "recording_write_chunks", "screen_audio_request_permissio"}) {
    Call call(app, name, Json::object());
    EXPECT_FALSE(app::dispatch_command(call.message)) << '"' << name << '"';
    EXPECT_FALSE(call.message.resolver.answered()) << '"' << name << '"';
  }
}

// One command call together with the exact rejection text it must produce.
struct ArgCase {
  const char* command;
  Json args;
  std::string expected;
};

// Each message reads "invalid args `key` for command `name`: " followed by the decoder's reason: a
// missing key, a wrong type, a value outside u8, u32 or u64, or a NUL byte in a path.
TEST(Dispatcher, ArgumentErrorsNameTheKeyAndCommand) {
  const std::vector<ArgCase> cases = {
      {"recording_set_live", Json::object(),
       "invalid args `live` for command `recording_set_live`: command recording_set_live missing "
       "required key live"},
      {"recording_set_live",
       {{"live", "true"}},
       "invalid args `live` for command `recording_set_live`: invalid type: string \"true\", "
       "expected a boolean"},
      {"migrate_data_dir",
       {{"newDir", "/tmp/x"}},
       "invalid args `mode` for command `migrate_data_dir`: command migrate_data_dir missing "
       "required key mode"},
      {"set_window_title",
       {{"title", 5}},
       "invalid args `title` for command `set_window_title`: invalid type: integer `5`, expected a "
       "string"},
      {"set_storage_mode",
       {{"mode", nullptr}},
       "invalid args `mode` for command `set_storage_mode`: invalid type: null, expected a string"},
      {"recording_write_meta",
       {{"sessionId", "s"}, {"noteId", "n"}, {"durationMs", -1}, {"startedAt", 0}},
       "invalid args `durationMs` for command `recording_write_meta`: invalid value: integer `-1`, "
       "expected u64"},
      {"recording_write_meta",
       {{"sessionId", "s"}, {"noteId", "n"}, {"durationMs", 1.5}, {"startedAt", 0}},
       "invalid args `durationMs` for command `recording_write_meta`: invalid type: floating point "
       "`1.5`, expected u64"},
      {"recording_write_chunk",
       {{"sessionId", "s"}, {"seq", 4294967296}, {"bytes", Json::array()}},
       "invalid args `seq` for command `recording_write_chunk`: invalid value: integer "
       "`4294967296`, expected u32"},
      {"recording_write_chunk",
       {{"sessionId", "s"}, {"seq", 1}, {"bytes", {1, 256}}},
       "invalid args `bytes` for command `recording_write_chunk`: invalid value: integer `256`, "
       "expected u8"},
      {"recording_write_chunk",
       {{"sessionId", "s"}, {"seq", 1}, {"bytes", "AAEC"}},
       "invalid args `bytes` for command `recording_write_chunk`: invalid type: string \"AAEC\", "
       "expected a sequence"},
      {"recording_read_session",
       {{"sessionId", {{"a", 1}}}},
       "invalid args `sessionId` for command `recording_read_session`: invalid type: map, expected "
       "a string"},
      {"screen_audio_mix",
       {{"sessionId", "s"}, {"systemPath", 3}, {"offsetMs", 0}},
       "invalid args `systemPath` for command `screen_audio_mix`: invalid type: integer `3`, "
       "expected a string"},
      {"screen_audio_mix",
       {{"sessionId", "s"}},
       "invalid args `offsetMs` for command `screen_audio_mix`: command screen_audio_mix missing "
       "required key offsetMs"},
      {"screen_audio_mix",
       {{"sessionId", "s"}, {"offsetMs", 0}, {"mutedRanges", {}}, {"pausedRanges", {{1, "2"}}}},
       "invalid args `pausedRanges` for command `screen_audio_mix`: invalid type: string \"2\", "
       "expected f64"},
      {"save_all_done", Json::object(),
       "invalid args `round` for command `save_all_done`: command save_all_done missing required "
       "key round"},
      // A NUL ends a path early in every system call: "/etc/passwd\0.png" would pass a check on
      // its extension and then read /etc/passwd.
      {"read_local_image_file",
       {{"path", std::string("/etc/passwd\0.png", 16)}},
       "invalid args `path` for command `read_local_image_file`: the path contains a NUL byte"},
      {"migrate_data_dir",
       {{"newDir", std::string("/tmp/new\0/..", 12)}, {"mode", "auto"}},
       "invalid args `newDir` for command `migrate_data_dir`: the path contains a NUL byte"},
      {"screen_audio_mix",
       {{"sessionId", "s"}, {"systemPath", std::string("/etc/shadow\0.wav", 16)}, {"offsetMs", 0}},
       "invalid args `systemPath` for command `screen_audio_mix`: the path contains a NUL byte"},
      {"screen_audio_permission",
       {{"probe", "yes"}},
       "invalid args `probe` for command `screen_audio_permission`: invalid type: string \"yes\", "
       "expected a boolean"},
  };
  FakeApp app;
  for (const auto& c : cases) {
    Call call(app, c.command, c.args);
    // For a name in the table dispatch returns true even when it rejects, because the rejection is
    // itself the answer.
    EXPECT_TRUE(app::dispatch_command(call.message)) << c.command;
    EXPECT_EQ(rejection_of(call.answer()), c.expected) << c.command << ' ' << c.args.dump();
  }
}

TEST(Dispatcher, BytesPayloadIsRejectedForJsonArguments) {
  FakeApp app;
  // A bytes payload where JSON arguments are expected is refused under the command's first key,
  // live.
  Call call(app, "recording_set_live", host::Bytes{1, 2, 3});
  ASSERT_TRUE(app::dispatch_command(call.message));
  EXPECT_EQ(rejection_of(call.answer()),
            "invalid args `live` for command `recording_set_live`: command recording_set_live "
            "expected a value for key live but the IPC call used a bytes payload");
}

TEST(Dispatcher, RejectedSetLiveLeavesTheFlag) {
  FakeApp app;
  auto& recording = app.state<core::LiveRecording>();
  recording.set_live(true);
  // The text "false" and the number 0 are not booleans, so each call is refused and the flag keeps
  // its earlier value.
  for (Json args : {Json::object(), Json{{"live", "false"}}, Json{{"live", 0}}}) {
    Call call(app, "recording_set_live", args);
    app::dispatch_command(call.message);
    EXPECT_NE(rejection_of(call.answer()), "<not a rejection>");
    EXPECT_TRUE(recording.is_live()) << args.dump();
  }
  Call off(app, "recording_set_live", Json{{"live", false}});
  app::dispatch_command(off.message);
  auto answer = off.answer();
  // A real false answers null and clears the flag.
  ASSERT_TRUE(answer && std::holds_alternative<Json>(*answer));
  EXPECT_TRUE(std::get<Json>(*answer).is_null());
  EXPECT_FALSE(recording.is_live());
}

TEST(Dispatcher, MigrateResultIsAnsweredOnceThenNull) {
  FakeApp app;
  // The stored result is taken out by the first call, so the next two find nothing and answer
  // null.
  app.state<core::MigrateResult>().set("success");
  std::vector<Json> answers;
  for (int i = 0; i < 3; ++i) {
    Call call(app, "take_migrate_result", Json::object());
    app::dispatch_command(call.message);
    auto answer = call.answer();
    ASSERT_TRUE(answer && std::holds_alternative<Json>(*answer));
    answers.push_back(std::get<Json>(*answer));
  }
  EXPECT_EQ(answers, (std::vector<Json>{"success", nullptr, nullptr}));
}

TEST(Dispatcher, TaskCommandsAnswerFromAWorkerThread) {
  FakeApp app;
  quorix_test::TempDir data;
  app.use_data_dir(data.path());
  // Arguments that answer at once, so only the thread tells a task from a synchronous run.
  const std::pair<const char*, Json> tasks[] = {
      {"recording_write_chunk", Json{{"sessionId", 7}}},
      {"recording_read_session", Json{{"sessionId", 7}}},
      {"recording_list_sessions", Json::object()},
      {"recording_discard", Json{{"sessionId", 7}}},
      {"screen_audio_mix", Json{{"sessionId", 7}}},
  };
  // The future yields both the answer and the thread that gave it; the 5 second wait makes a
  // missing answer fail the test instead of hanging it.
  for (const auto& [name, args] : tasks) {
    Call call(app, name, args);
    ASSERT_TRUE(app::dispatch_command(call.message)) << name;
    ASSERT_EQ(call.future.wait_for(std::chrono::seconds(5)), std::future_status::ready) << name;
    auto [answer, thread] = call.future.get();
    EXPECT_NE(thread, std::this_thread::get_id()) << name << " answered on the calling thread";
  }
}

TEST(Dispatcher, MissingStateRejectsInsteadOfStopping) {
  FakeAppOptions bare;
  // Without registered state the command must still answer, with a rejection naming MigrateResult,
  // and not stop the process.
  bare.register_state = false;
  FakeApp app(bare);
  Call call(app, "take_migrate_result", Json::object());
  ASSERT_TRUE(app::dispatch_command(call.message));
  EXPECT_NE(rejection_of(call.answer()).find("MigrateResult"), std::string::npos);
}

}  // namespace
