// The start-up hook against a temporary application data directory, with a real node child.
#include "core/setup/setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/server/scripts.hpp"
#include "core/server/stop.hpp"
#include "tests/integration/server/support.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/file_call_log.hpp"

namespace {

using namespace std::chrono_literals;
using quorix_test::FakeApp;
using quorix_test::ScopedEnv;
using quorix_test::TempDir;
using quorix_test::write_file;

// The length of 16 keeps the string's final NUL byte, which a plain literal would drop, so the
// value is the whole 16-byte header that SQLite writes at the start of every database file.
const std::string kHeader("SQLite format 3\0", 16);

// Each test gets a fresh temporary folder holding the application folder and a resource folder,
// with the storage mode variable removed. The setup's server is stopped in TearDown whether or not
// a test started one.
class Setup : public testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path app_dir = dir / "share" / "com.quorix.desktop";
  // Members initialize in declaration order, so dir, app_dir and resources exist before app is
  // built from them below; moving app above them would hand it unset paths.
  std::filesystem::path resources =
      quorix_test::make_resource_dir(dir, quorix_test::kEnvDumpServer);
  // Removing the variable for the test's length keeps a storage mode set in the runner's
  // environment from changing what setup picks; the iCloud test sets its own on top.
  ScopedEnv no_mode{"QUORIX_STORAGE_MODE", std::nullopt};
  FakeApp& app = quorix_test::lasting_fake_app(app_dir, resources);
  std::string out, err;

  void TearDown() override { core::stop_local_server(app); }

  // Capture starts before setup_app so its log lines can be searched in out and err afterwards.
  void run_setup() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    core::setup_app(app);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
  void write_prefs(std::string_view text) { write_file(app_dir / "prefs.json", text); }
  std::string prefs() { return quorix_test::read_file(app_dir / "prefs.json"); }
  // An empty result means setup recorded no migration outcome, as a fresh start and every non-true
  // flag expect.
  std::optional<std::string> outcome() { return app.state<core::MigrateResult>().take(); }
  std::filesystem::path effective() { return app.state<core::EffectiveDataDir>().path(); }
  // What the started server was told.
  host::Json child_env() { return quorix_test::wait_for_json(effective() / "child.json")["env"]; }
  // A folder holding a quorix.db that starts with the SQLite header is taken as an override, as
  // the migration test below shows; an empty folder is refused.
  std::filesystem::path valid_override() {
    write_file(dir / "moved" / "quorix.db", kHeader);
    return dir / "moved";
  }
};

TEST_F(Setup, FreshStartUsesTheApplicationFolderAndWritesNoPrefs) {
  run_setup();
  EXPECT_TRUE(std::filesystem::is_directory(app_dir));
  EXPECT_EQ(effective(), app_dir);
  EXPECT_FALSE(outcome());
  EXPECT_FALSE(std::filesystem::exists(app_dir / "prefs.json"));
  ASSERT_TRUE(app.state<core::ServerHandle>().child().has_value());
  const auto env = child_env();
  EXPECT_EQ(env.value("QUORIX_DATA_DIR", ""), app_dir.string());
  EXPECT_EQ(env.value("QUORIX_STORAGE_MODE", ""), "sqlite");
  EXPECT_EQ(out.find("iCloud"), std::string::npos);
}

// FileCallLog records each call as a line with a path relative to the temporary folder, so the
// root appears as a chain of ".." steps. The existing application folder, its parent's parent and
// "/" must each have been flushed.
TEST_F(Setup, FoldersItFindsOrMakesAreFlushedIntoTheirParents) {
  // A folder a killed start made but never flushed into its parent.
  std::filesystem::create_directories(app_dir);
  quorix_test::FileCallLog log(dir.path());
  {
    core::ScopedFileCalls scoped(log);
    run_setup();
  }
  auto flushed = [&](const std::filesystem::path& folder) {
    const std::string line = "fsync " + folder.lexically_relative(dir.path()).string();
    return std::ranges::find(log.calls, line) != log.calls.end();
  };
  for (const auto& folder : {app_dir.parent_path(), dir.path(), std::filesystem::path("/")}) {
    EXPECT_TRUE(flushed(folder)) << folder;
  }
}

// Only migrate_pending changes; the other keys, including the unknown "x", keep their values and
// order when the file is rewritten.
TEST_F(Setup, PendingMigrationWithoutOverrideSucceeds) {
  write_prefs(R"({"migrate_pending":true,"storage_mode":"local","x":[1]})");
  run_setup();
  EXPECT_EQ(outcome(), "success");
  EXPECT_EQ(prefs(), R"({"migrate_pending":false,"storage_mode":"local","x":[1]})");
  EXPECT_EQ(effective(), app_dir);
}

TEST_F(Setup, PendingMigrationWithValidOverrideUsesIt) {
  const auto moved = valid_override();
  write_prefs(R"({"data_dir_override":")" + moved.string() + R"(","migrate_pending":true})");
  run_setup();
  EXPECT_EQ(outcome(), "success");
  EXPECT_EQ(effective(), moved);
  EXPECT_EQ(prefs(),
            R"({"data_dir_override":")" + moved.string() + R"(","migrate_pending":false})");
  EXPECT_EQ(child_env().value("QUORIX_DATA_DIR", ""), moved.string());
}

// A folder without a database fails the migration: the override is set to null, the flag cleared,
// and the application folder used.
TEST_F(Setup, PendingMigrationWithBadOverrideFailsAndClearsIt) {
  std::filesystem::create_directories(dir / "empty");
  write_prefs(R"({"data_dir_override":")" + (dir / "empty").string() +
              R"(","migrate_pending":true})");
  run_setup();
  EXPECT_EQ(outcome(), "failed");
  EXPECT_EQ(effective(), app_dir);
  EXPECT_EQ(prefs(), R"({"data_dir_override":null,"migrate_pending":false})");
}

// Each pass starts a server, so it is stopped before the next pass runs setup again.
TEST_F(Setup, OnlyTheBooleanTrueMarksAPendingMigration) {
  for (std::string pending : {R"("true")", "1", "null", "false"}) {
    const std::string text = R"({"migrate_pending":)" + pending + "}";
    write_prefs(text);
    run_setup();
    EXPECT_FALSE(outcome()) << pending;
    EXPECT_EQ(prefs(), text);
    core::stop_local_server(app);
  }
}

TEST_F(Setup, BadOverrideOutsideAMigrationIsIgnoredSilently) {
  const std::string text = R"({"data_dir_override":")" + (dir / "nowhere").string() + R"("})";
  write_prefs(text);
  run_setup();
  EXPECT_EQ(effective(), app_dir);
  EXPECT_FALSE(outcome());
  EXPECT_EQ(prefs(), text);
  EXPECT_EQ(err.find("nowhere"), std::string::npos);
}

// Prefs that do not parse count as having no override, and the file is left as written rather than
// rewritten.
TEST_F(Setup, DamagedPrefsMeanNoOverrideAndNoRewrite) {
  const auto moved = valid_override();
  const std::string text =
      R"({"data_dir_override":")" + moved.string() + R"(","migrate_pending":true)";
  write_prefs(text);  // the closing brace is missing
  run_setup();
  EXPECT_EQ(effective(), app_dir);
  EXPECT_FALSE(outcome());
  EXPECT_EQ(prefs(), text);
}

// HOME points into the temporary folder so that any Library folder setup made would show up there;
// the override is still honored and the server is told sqlite.
TEST_F(Setup, IcloudModeOnLinuxReportsUnavailableAndStaysLocal) {
  ScopedEnv mode("QUORIX_STORAGE_MODE", "icloud");
  ScopedEnv home("HOME", dir.path().string());
  const auto moved = valid_override();
  write_prefs(R"({"data_dir_override":")" + moved.string() + R"("})");
  run_setup();
  EXPECT_NE(out.find("[quorix-desktop] iCloud unavailable (platform or unentitled identifier "
                     "com.quorix.desktop), using local\n"),
            std::string::npos);
  EXPECT_EQ(effective(), moved);
  EXPECT_EQ(child_env().value("QUORIX_STORAGE_MODE", ""), "sqlite");
  EXPECT_FALSE(std::filesystem::exists(dir / "Library"));
}

// An empty resource path makes the launch fail. The error goes to stderr and, as one script, to
// the main window, no child is kept and the application folder stays in effect.
TEST_F(Setup, ServerThatCannotStartIsReportedToStderrAndThePage) {
  auto& broken = quorix_test::lasting_fake_app(app_dir, "");
  testing::internal::CaptureStderr();
  core::setup_app(broken);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      errors.find("[quorix-desktop] spawn sidecar failed: resource_dir: no resource directory\n"),
      std::string::npos);
  EXPECT_EQ(
      broken.main_window()->scripts(),
      std::vector<std::string>{core::sidecar_failed_script("resource_dir: no resource directory")});
  EXPECT_FALSE(broken.state<core::ServerHandle>().child().has_value());
  EXPECT_EQ(broken.state<core::EffectiveDataDir>().path(), app_dir);
  core::stop_local_server(broken);  // a later quit stops nothing
}

// The "threadsafe" style runs the death test in a freshly started process rather than a fork of
// this one. An empty application data path makes setup_app end the process with that message.
TEST(SetupDeathTest, UnresolvableApplicationFolderIsFatal) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  FakeApp app("", "");
  EXPECT_DEATH(core::setup_app(app), "Failed to resolve app data dir");
}

}  // namespace
