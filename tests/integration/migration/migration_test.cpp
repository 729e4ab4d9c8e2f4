// Moving the data folder with real folders and the shipped stand-in server: the command's
// checks, the copy and its progress, the rollbacks, the switch and the next start.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>

#include <thread>

#include "core/data_dir/database_check.hpp"
#include "core/migration/begin.hpp"
#include "core/server/access.hpp"
#include "core/server/launch.hpp"
#include "core/server/stop.hpp"
#include "core/setup/setup.hpp"
#include "src/commands/commands.hpp"
#include "tests/integration/migration/support.hpp"
#include "tests/integration/server/http_client.hpp"
#include "tests/integration/server/support.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/file_call_log.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using quorix_test::read_file;
using quorix_test::TempDir;
using quorix_test::write_file;

const fs::path kResources = QUORIX_RESOURCE_DIR;
// The 16 header bytes of an SQLite file, with the trailing NUL kept by the explicit length. A file
// of only these bytes passes the repoint check, while the 6-byte "SQLite" file is refused as too
// small.
const std::string kHeader("SQLite format 3\0", 16);
// Refusal text for a target that equals, lies inside or contains the current folder, symlinks and
// trailing slashes included.
const std::string kNesting = "新目录不能与当前目录相同或互相嵌套";
// Refusal text for a target that holds anything, even a single hidden file, or is a file.
const std::string kMustBeEmpty =
    "目标目录必须为空:请选择一个新建的空文件夹,以免迁移失败时影响其中已有文件";
// Refusal text for a request made while a migration's worker is still running.
const std::string kRunning = "数据目录迁移正在进行,请等待其完成后再试";

std::vector<quorix_test::EmittedEvent> events_named(const quorix_test::FakeApp& app,
                                                    std::string_view name) {
  // A fresh copy of the matching events on each call, so polling sees events emitted since the
  // last one.
  std::vector<quorix_test::EmittedEvent> found;
  for (auto& event : app.events())
    if (event.name == name) found.push_back(event);
  return found;
}

// Counts matter because a rollback starts the server again and emits a second server-ready, which
// is awaited with count 2.
bool wait_for_event(const quorix_test::FakeApp& app, std::string_view name, std::size_t count,
                    std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (events_named(app, name).size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The JSON answer of a command, or the text of its rejection.
host::Json answered(const host::Answer& answer) {
  // A rejection becomes a string, so answers and rejections alike compare against a Json; a null
  // answer equals nullptr.
  if (const auto* json = std::get_if<host::Json>(&answer)) return *json;
  return "<rejected: " + quorix_test::rejection_of(answer) + ">";
}

// The headers of a request as the launch's page makes it: with the key of the app's server.
std::string page_headers(host::AppHandle& app) {
  const auto access = app.state<core::ServerAccess>().answer();
  // Without an access answer the key is empty and the request is still made.
  return "Host: 127.0.0.1\r\n" + quorix_test::key_header(access ? access->value("secret", "") : "");
}

// The id the server reports on /api/health. Equal ids before and after show that the same database
// is served.
std::string server_id(std::uint16_t port) {
  const auto reply = quorix_test::http_request(port, "GET", "/api/health");
  return host::Json::parse(reply.body, nullptr, false).value("server_id", "");
}

class Migration : public testing::Test {
 protected:
  TempDir dir;
  // app_dir and old_dir are built from dir, which is declared before them and so built first.
  fs::path app_dir = dir / "appdata";
  fs::path old_dir = dir / "data";
  quorix_test::RestartingApp& app = quorix_test::lasting_restarting_app(app_dir, kResources);
  // QUORIX_PORT is cleared for the test's length.
  quorix_test::ScopedEnv no_port{"QUORIX_PORT", std::nullopt};

  void SetUp() override {
    fs::create_directories(app_dir);
    fs::create_directories(old_dir);
    app.use_data_dir(old_dir);
  }
  // Stops whichever local server the test left running.
  void TearDown() override { core::stop_local_server(app); }

  // Starts the stand-in on the old folder and gives its server id.
  std::string start_server() {
    auto launched = core::start_local_server(app, old_dir, "sqlite");
    if (!launched) return "launch failed: " + launched.error();
    // The launched child goes into the app's state, where server_pid and stop_local_server find
    // it.
    core::keep_launched_server(app, *launched);
    if (!wait_for_event(app, "server-ready", 1)) return "never ready";
    return server_id(launched->port);
  }
  pid_t server_pid() {
    const auto child = app.state<core::ServerHandle>().child();
    return child ? child->pid : -1;
  }
  // The port of the n-th server that reported ready (1 for the first).
  std::uint16_t ready_port(std::size_t n) {
    // The payload of server-ready is the port; n counts from 1, so the first ready is at(0).
    return events_named(app, "server-ready").at(n - 1).payload.get<std::uint16_t>();
  }

  std::expected<void, std::string> migrate(const std::string& new_dir, const std::string& mode) {
    return core::begin_data_dir_migration(app, app.state<core::ServerHandle>(),
                                          app.state<core::EffectiveDataDir>(),
                                          app.state<core::RunningMigration>(), new_dir, mode);
  }
  // The same, on a thread that has given up root's right to read every file, so that a file
  // without read permission stays unreadable to the worker that thread starts.
  std::expected<void, std::string> migrate_without_root_rights(const std::string& new_dir) {
    std::expected<void, std::string> result;
    std::thread([&] {
      // Only root can bypass file permissions, so only root needs to give that up. A non-zero
      // fsuid drops root's permission overrides for this thread's file access.
      if (::geteuid() == 0) {
        ::setfsgid(65534);
        ::setfsuid(65534);
      }
      result = migrate(new_dir, "auto");
    }).join();
    return result;
  }
  std::string migrate_error() {
    // The placeholder text makes the caller's EXPECT_EQ fail readably when no error arrives within
    // 30 s.
    if (!wait_for_event(app, "migrate-error", 1)) return "<no migrate-error>";
    return events_named(app, "migrate-error").front().payload.get<std::string>();
  }
  bool migration_running() { return app.state<core::RunningMigration>().running(); }
};

TEST_F(Migration, RefusedRequestsLeaveTheServerRunning) {
  ASSERT_FALSE(start_server().empty());
  const pid_t server = server_pid();
  fs::create_directories(dir / "hidden-only");
  write_file(dir / "hidden-only" / ".keep", "");
  write_file(dir / "a-file", "x");
  fs::create_directories(dir / "no-database");
  write_file(dir / "short-db" / "quorix.db", "SQLite");
  // alias points at the old folder, so alias/inside resolves inside it and must be refused. The
  // check must not create that folder either, as the last expectation shows.
  fs::create_directory_symlink(old_dir, dir / "alias");
  const std::string no_db = (dir / "no-database" / "quorix.db").string();
  // The cases show that mode is case-sensitive, and that ".", "//" and trailing slashes do not
  // hide nesting. The old folder's parent counts as nested too, and repoint checks the target's
  // database before anything else.
  struct Case {
    std::string new_dir, mode, error;
  } const cases[] = {
      {(dir / "new").string(), "Auto", "invalid mode: Auto"},
      {(dir / "new").string(), "", "invalid mode: "},
      {"", "auto", "目标目录为空"},
      {old_dir.string(), "auto", kNesting},
      {old_dir.string() + "/", "repoint", kNesting},
      {dir.path().string(), "auto", kNesting},
      {(old_dir / "inside").string(), "auto", kNesting},
      {old_dir.string() + "/./inside//deeper/", "auto", kNesting},
      {(dir / "alias" / "inside").string(), "auto", kNesting},
      {(dir / "hidden-only").string(), "auto", kMustBeEmpty},
      {(dir / "a-file").string(), "auto", kMustBeEmpty},
      {(dir / "no-database").string(), "repoint",
       "新目录校验失败:无法访问 " + no_db + ": No such file or directory"},
      {(dir / "short-db").string(), "repoint", "新目录校验失败:文件过小,非 SQLite 数据库"},
  };
  for (const auto& c : cases) {
    auto answer = migrate(c.new_dir, c.mode);
    ASSERT_FALSE(answer) << c.new_dir << " " << c.mode;
    EXPECT_EQ(answer.error(), c.error) << c.new_dir << " " << c.mode;
  }
  // No refusal stops the server, starts a worker, emits an error or writes prefs.
  EXPECT_EQ(server_pid(), server);
  EXPECT_FALSE(quorix_test::process_gone(server));
  EXPECT_FALSE(migration_running());
  EXPECT_TRUE(events_named(app, "migrate-error").empty());
  EXPECT_FALSE(fs::exists(app_dir / "prefs.json"));
  EXPECT_FALSE(fs::exists(dir / "alias" / "inside"));
}

TEST_F(Migration, AutoCopiesEverythingAndTheNextStartUsesTheCopy) {
  const std::string id = start_server();
  ASSERT_FALSE(id.empty());
  const pid_t old_server = server_pid();
  // Data written through the running server must reach the copy; the next start lists it back.
  const auto stored = quorix_test::http_request(
      ready_port(1), "POST", "/api/notes/n1/attachments?name=a.bin", "bytes", page_headers(app));
  ASSERT_EQ(stored.status, 201) << stored.body;
  write_file(old_dir / "recordings" / "s1" / "part-0.webm", std::string(5000, 'w'));
  write_file(old_dir / ".hidden", "h");
  write_file(dir / "outside.bin", std::string(777, 'o'));
  // A file link and a folder link point outside the old folder. The copy leaves both out, and the
  // total never counts their targets.
  fs::create_symlink(dir / "outside.bin", old_dir / "link.bin");
  fs::create_directory_symlink(dir.path(), old_dir / "link-dir");
  // The unrelated key "zeta" must survive the switch untouched.
  write_file(app_dir / "prefs.json", R"({"storage_mode":"local","zeta":[1]})");
  const auto before = quorix_test::folder_picture(old_dir);
  const std::string secrets = read_file(app_dir / "secrets.json");
  ASSERT_FALSE(secrets.empty());

  // The parents are missing and the path ends in a slash. The prefs record the path exactly as it
  // was given.
  const std::string new_dir = (dir / "missing" / "parents" / "moved").string() + "/";
  ASSERT_TRUE(migrate(new_dir, "auto"));
  ASSERT_TRUE(app.wait_for_restart(30s)) << testing::PrintToString(app.events().size());
  EXPECT_TRUE(quorix_test::process_gone(old_server));
  EXPECT_EQ(server_pid(), -1);  // stopped, and not started again before the restart

  // Progress: one event per regular file, running sums, the total without the links' targets.
  const auto progress = events_named(app, "migrate-progress");
  std::uint64_t total = 0;
  // Only entries the picture marks as files count toward the total, so the links add nothing.
  for (const auto& [name, entry] : before)
    if (entry.starts_with("file ")) total += fs::file_size(old_dir / name);
  ASSERT_GE(progress.size(), 4u);
  std::uint64_t last = 0;
  for (const auto& event : progress) {
    // Comparing the whole dump rules out extra keys, and every event carries the same total.
    EXPECT_EQ(event.payload.dump(),
              R"({"copied":)" + std::to_string(event.payload["copied"].get<std::uint64_t>()) +
                  R"(,"total":)" + std::to_string(total) + "}");
    // Sums rise strictly and end at the total, so no file is reported twice or skipped.
    EXPECT_GT(event.payload["copied"].get<std::uint64_t>(), last);
    last = event.payload["copied"].get<std::uint64_t>();
  }
  EXPECT_EQ(last, total);
  EXPECT_TRUE(events_named(app, "migrate-error").empty());

  // The copy is the old folder without its links, plus the key file; the old folder is as it was.
  auto copy = quorix_test::folder_picture(new_dir);
  EXPECT_EQ(read_file(fs::path(new_dir) / "secrets.json"), secrets);
  copy.erase("secrets.json");
  auto expected = before;
  expected.erase("link.bin");
  expected.erase("link-dir");
  EXPECT_EQ(copy, expected);
  EXPECT_EQ(quorix_test::folder_picture(old_dir), before);
  // The switch adds data_dir_override and migrate_pending, true, and keeps every other key.
  EXPECT_EQ(read_file(app_dir / "prefs.json"),
            R"({"data_dir_override":")" + new_dir +
                R"(","migrate_pending":true,"storage_mode":"local","zeta":[1]})");
  // The temporary prefs file must not remain once it has been renamed into place.
  for (const auto& entry : fs::directory_iterator(app_dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }

  // The next start checks the copy, uses it, and tells the page once.
  auto& next = quorix_test::lasting_fake_app(app_dir, kResources);
  testing::internal::CaptureStdout();
  core::setup_app(next);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(next.state<core::EffectiveDataDir>().path(), fs::path(new_dir));
  // The next start uses the copy and sets migrate_pending to false.
  EXPECT_EQ(read_file(app_dir / "prefs.json"),
            R"({"data_dir_override":")" + new_dir +
                R"(","migrate_pending":false,"storage_mode":"local","zeta":[1]})");
  // The result is answered once as "success"; the second call below answers null.
  EXPECT_EQ(answered(quorix_test::call(next, app::run_take_migrate_result, "take_migrate_result",
                                       host::Json::object())),
            "success");
  EXPECT_EQ(answered(quorix_test::call(next, app::run_take_migrate_result, "take_migrate_result",
                                       host::Json::object())),
            nullptr);
  ASSERT_TRUE(wait_for_event(next, "server-ready", 1));
  const auto port = events_named(next, "server-ready").front().payload.get<std::uint16_t>();
  // The same id on the new port shows that the copy's database is the one in use.
  EXPECT_EQ(server_id(port), id);
  const auto listed =
      quorix_test::http_request(port, "GET", "/api/notes/n1/attachments", "", page_headers(next));
  EXPECT_NE(listed.body.find("a.bin"), std::string::npos) << listed.body;
  core::stop_local_server(next);
}

TEST_F(Migration, UnreadableFileRollsBackToTheOldFolder) {
  const std::string id = start_server();
  ASSERT_FALSE(id.empty());
  write_file(old_dir / "a-first.bin", "readable");
  write_file(old_dir / "recordings" / "locked.bin", "secret bytes");
  ::chmod((old_dir / "recordings" / "locked.bin").c_str(), 0);
  ::chmod((app_dir / "secrets.json").c_str(), 0644);  // the restarted server reads the same key
  // The worker may run without root's rights: the folders it writes must let it.
  for (const auto& writable : {dir.path(), app_dir, old_dir, old_dir / "recordings"})
    fs::permissions(writable, fs::perms::all);
  // This target existed before the migration, yet the rollback removes it, as the expectations
  // below show.
  const fs::path existing_empty = dir / "existing-empty";
  fs::create_directories(existing_empty);
  fs::permissions(existing_empty, fs::perms::all);
  const auto before = quorix_test::folder_picture(old_dir);

  ASSERT_TRUE(migrate_without_root_rights(existing_empty.string()));
  const std::string error = migrate_error();
  EXPECT_EQ(error,
            "复制失败:" + (old_dir / "recordings" / "locked.bin").string() + ": Permission denied");
  EXPECT_FALSE(fs::exists(existing_empty));
  EXPECT_EQ(quorix_test::folder_picture(old_dir), before);
  EXPECT_FALSE(fs::exists(app_dir / "prefs.json"));
  EXPECT_FALSE(app.restarted());
  EXPECT_FALSE(migration_running());
  // The server runs on the old folder again, and it came up before the page heard of the error.
  ASSERT_TRUE(wait_for_event(app, "server-ready", 2));
  EXPECT_EQ(server_id(ready_port(2)), id);
  EXPECT_GT(server_pid(), 0);
}

TEST_F(Migration, CopyWithoutADatabaseFailsTheCheckAndIsRemoved) {
  // No server ran here, so there is neither a database nor a child to stop.
  write_file(old_dir / "ten", std::string(10, '1'));
  write_file(old_dir / "twenty", std::string(20, '2'));
  write_file(old_dir / "thirty", std::string(30, '3'));
  std::vector<std::uint64_t> expected_copied;
  std::uint64_t sum = 0;
  // Running sums are taken in directory_iterator order, which the worker's progress must follow.
  // If that order lists ten, thirty, twenty, the sums are 10, 40 and 60.
  for (const auto& entry : fs::directory_iterator(old_dir)) {
    sum += fs::file_size(entry.path());
    expected_copied.push_back(sum);
  }
  const fs::path moved = dir / "moved";

  ASSERT_TRUE(migrate(moved.string(), "auto"));
  // The copy holds no quorix.db, so the check after copying fails and the copy is removed.
  EXPECT_EQ(migrate_error(), "复制后校验失败:无法访问 " + (moved / "quorix.db").string() +
                                 ": No such file or directory");
  std::vector<std::uint64_t> copied;
  for (const auto& event : events_named(app, "migrate-progress")) {
    // The total is 10 + 20 + 30 = 60 bytes.
    EXPECT_EQ(event.payload["total"], 60);
    copied.push_back(event.payload["copied"].get<std::uint64_t>());
  }
  EXPECT_EQ(copied, expected_copied);
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_FALSE(migration_running());
  EXPECT_TRUE(wait_for_event(app, "server-ready", 1));  // started on the old folder
}

// A crash cannot show a missing flush (the kernel keeps what was written), so the calls are
// recorded: the copy reaches the disk before the preferences name it, and a copy whose flush
// fails is never named.
TEST_F(Migration, TheCopyIsOnDiskBeforeThePreferencesNameIt) {
  ASSERT_FALSE(start_server().empty());
  // Records file calls, with paths relative to dir and temporary suffixes shown as XXXXXX.
  quorix_test::FileCallLog log(dir.path());
  {
    core::ScopedFileCalls scoped(log);
    ASSERT_TRUE(migrate((dir / "moved").string(), "auto"));
    ASSERT_TRUE(app.wait_for_restart(30s));
  }
  // The copy is flushed first. The prefs are then written to a temporary file, flushed, and
  // renamed over prefs.json, and the folder is flushed so that the rename itself reaches the disk.
  EXPECT_EQ(log.calls, (std::vector<std::string>{
                           "syncfs moved",
                           "write appdata/prefs.json.tmp-XXXXXX",
                           "fsync appdata/prefs.json.tmp-XXXXXX",
                           "rename appdata/prefs.json.tmp-XXXXXX appdata/prefs.json",
                           "fsync appdata",
                       }));
}

TEST_F(Migration, ACopyThatCannotBeFlushedIsRemovedAndNeverNamed) {
  const std::string id = start_server();
  ASSERT_FALSE(id.empty());
  quorix_test::FileCallLog log(dir.path());
  // Only a syncfs on a path ending in "moved" fails, which the error reports as an I/O error.
  log.fail = "syncfs";
  log.fail_path = std::regex("moved$");
  {
    core::ScopedFileCalls scoped(log);
    ASSERT_TRUE(migrate((dir / "moved").string(), "auto"));
    EXPECT_EQ(migrate_error(), "复制失败:" + (dir / "moved").string() + ": Input/output error");
    ASSERT_TRUE(wait_for_event(app, "server-ready", 2));  // started on the old folder again
  }
  EXPECT_EQ(server_id(ready_port(2)), id);
  EXPECT_FALSE(fs::exists(dir / "moved"));
  EXPECT_FALSE(fs::exists(app_dir / "prefs.json"));
  EXPECT_FALSE(app.restarted());
  EXPECT_FALSE(migration_running());
}

TEST_F(Migration, WithoutAnApplicationFolderNothingIsCopiedAndTheServerStaysStopped) {
  // An empty application folder, so the worker fails before copying anything.
  auto& homeless = quorix_test::lasting_restarting_app("", kResources);
  homeless.use_data_dir(old_dir);
  write_file(old_dir / "quorix.db", kHeader);
  ASSERT_TRUE(core::begin_data_dir_migration(
      homeless, homeless.state<core::ServerHandle>(), homeless.state<core::EffectiveDataDir>(),
      homeless.state<core::RunningMigration>(), (dir / "moved").string(), "auto"));
  ASSERT_TRUE(wait_for_event(homeless, "migrate-error", 1));
  EXPECT_EQ(events_named(homeless, "migrate-error").front().payload,
            "app_data_dir: no home directory");
  EXPECT_FALSE(fs::exists(dir / "moved"));
  // Leaves time for a server to report ready, so the checks below can show that none was started.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(events_named(homeless, "server-ready").empty());
  EXPECT_FALSE(homeless.state<core::ServerHandle>().child().has_value());
}

TEST_F(Migration, PrefsThatCannotBeWrittenKeepTheCopyAndTheOldFolder) {
  const std::string id = start_server();
  ASSERT_FALSE(id.empty());
  // prefs.json is a folder that is not empty, so renaming the temporary file over it fails.
  write_file(app_dir / "prefs.json" / "in-the-way", "");  // nothing can be renamed over it
  const fs::path moved = dir / "moved";

  ASSERT_TRUE(migrate(moved.string(), "auto"));
  EXPECT_EQ(migrate_error(), "写 prefs 失败:Is a directory");
  // The copy is complete, with its key file, and it stays in place while the old folder is used
  // again.
  EXPECT_TRUE(core::verify_database_file(moved / "quorix.db"));
  EXPECT_EQ(read_file(moved / "secrets.json"), read_file(app_dir / "secrets.json"));
  EXPECT_TRUE(fs::exists(app_dir / "prefs.json" / "in-the-way"));
  ASSERT_TRUE(wait_for_event(app, "server-ready", 2));
  EXPECT_EQ(server_id(ready_port(2)), id);
  EXPECT_FALSE(app.restarted());
}

TEST_F(Migration, RepointSwitchesWithoutCopyingAndASecondRequestIsRefused) {
  ASSERT_FALSE(start_server().empty());
  const pid_t old_server = server_pid();
  write_file(dir / "elsewhere" / "quorix.db", kHeader);
  const std::string target = (dir / "elsewhere").string() + "/";

  ASSERT_TRUE(migrate(target, "repoint"));
  ASSERT_TRUE(app.wait_for_restart(30s));
  EXPECT_TRUE(quorix_test::process_gone(old_server));
  // The prefs name the target as given, slash included. Repoint copies no key file and reports no
  // progress.
  EXPECT_EQ(read_file(app_dir / "prefs.json"),
            R"({"data_dir_override":")" + target + R"(","migrate_pending":true})");
  EXPECT_FALSE(fs::exists(dir / "elsewhere" / "secrets.json"));
  EXPECT_TRUE(events_named(app, "migrate-progress").empty());

  // The first worker holds on until the process ends; a second one is refused and changes
  // nothing.
  write_file(dir / "third" / "quorix.db", kHeader);
  // The first worker still counts as running, so the request is refused before it changes
  // anything.
  auto second = migrate((dir / "third").string(), "repoint");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kRunning);
  EXPECT_EQ(read_file(app_dir / "prefs.json"),
            R"({"data_dir_override":")" + target + R"(","migrate_pending":true})");
  EXPECT_TRUE(events_named(app, "migrate-error").empty());
}

TEST_F(Migration, CommandReadsItsArgumentsAndAnswersNull) {
  write_file(dir / "elsewhere" / "quorix.db", kHeader);
  auto& fresh = quorix_test::lasting_restarting_app(app_dir, kResources);
  fresh.use_data_dir(old_dir);
  // The command reads newDir and mode from its arguments and answers null once the worker has
  // started.
  EXPECT_EQ(
      answered(quorix_test::call(fresh, app::run_migrate_data_dir, "migrate_data_dir",
                                 {{"newDir", (dir / "elsewhere").string()}, {"mode", "repoint"}})),
      nullptr);
  EXPECT_TRUE(fresh.wait_for_restart(30s));
  // A second request through the command is rejected with the same text as a direct call.
  EXPECT_EQ(quorix_test::rejection_of(
                quorix_test::call(fresh, app::run_migrate_data_dir, "migrate_data_dir",
                                  {{"newDir", (dir / "elsewhere").string()}, {"mode", "repoint"}})),
            kRunning);
}

}  // namespace
