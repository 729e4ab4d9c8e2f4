// The bodies of app_data_dir, get_storage_mode, set_storage_mode and get_current_data_dir.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/data_dir/data_dir.hpp"
#include "src/commands/commands.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/expected.hpp"
#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

using quorix_test::error_of;
using quorix_test::FakeApp;
using quorix_test::ScopedEnv;
using quorix_test::TempDir;

// Each test gets a fresh home with the app folder under share, a FakeApp pointed at it, and
// QUORIX_STORAGE_MODE unset for the test's duration, so a value in the runner's environment cannot
// change current_storage_mode.
class DataDirCommands : public testing::Test {
 protected:
  TempDir home;
  std::filesystem::path app_dir = home / "share" / "com.quorix.desktop";
  FakeApp app{app_dir, home / "res"};
  ScopedEnv no_env{"QUORIX_STORAGE_MODE", std::nullopt};
  // Reads prefs.json as raw text, so the tests compare its exact serialization.
  std::string prefs() { return quorix_test::read_file(app_dir / "prefs.json"); }
};

TEST_F(DataDirCommands, SetStorageModeCreatesFolderAndFileThenGetAnswersIt) {
  // With no prefs file and no environment value the mode reads "local"; setting it writes
  // prefs.json, and the app folder does not exist until then.
  EXPECT_EQ(core::current_storage_mode(app), "local");
  auto answer = core::set_storage_mode_pref(app, "icloud");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "storage_mode set to icloud, restart app to apply");
  EXPECT_EQ(prefs(), R"({"storage_mode":"icloud"})");
  EXPECT_EQ(core::current_storage_mode(app), "icloud");
}

TEST_F(DataDirCommands, SetStorageModeKeepsOtherMembers) {
  quorix_test::write_file(app_dir / "prefs.json",
                          R"({"zeta":1,"storage_mode":"local","alpha":[true]})");
  ASSERT_TRUE(core::set_storage_mode_pref(app, "icloud"));
  // Other members survive the rewrite, but come out in sorted key order ("alpha", "storage_mode",
  // "zeta") with no spaces, not in their input order.
  EXPECT_EQ(prefs(), R"({"alpha":[true],"storage_mode":"icloud","zeta":1})");
}

TEST_F(DataDirCommands, SetStorageModeRejectsOtherTextsAndWritesNothing) {
  quorix_test::write_file(app_dir / "prefs.json", R"({"storage_mode":"local"})");
  // Only exact "local" and "icloud" pass; each rejection quotes the text after "invalid mode: "
  // and leaves the file as it was.
  for (std::string mode : {"iCloud", "local ", " icloud", "", "ICLOUD"}) {
    auto answer = core::set_storage_mode_pref(app, mode);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "invalid mode: " + mode);
  }
  EXPECT_EQ(prefs(), R"({"storage_mode":"local"})");
}

TEST_F(DataDirCommands, SetStorageModeReportsUnresolvableDirAndWriteFailure) {
  // A FakeApp with empty paths has no home directory, so the preference folder cannot be resolved.
  FakeApp no_dir{"", ""};
  EXPECT_EQ(error_of(core::set_storage_mode_pref(no_dir, "local")),
            "app_data_dir: no home directory");

  // The system's error text follows the "write prefs: " prefix.
  std::filesystem::create_directories(app_dir / "prefs.json");  // a folder cannot be written
  auto answer = core::set_storage_mode_pref(app, "local");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "write prefs: Is a directory");
}

TEST_F(DataDirCommands, SetStorageModeCommandAnswersTheSentenceOrTheError) {
  auto set = [&](const char* mode) {
    return quorix_test::call(app, app::run_set_storage_mode, "set_storage_mode", {{"mode", mode}});
  };
  const auto done = set("local");
  ASSERT_TRUE(std::holds_alternative<host::Json>(done)) << quorix_test::rejection_of(done);
  EXPECT_EQ(std::get<host::Json>(done), "storage_mode set to local, restart app to apply");
  EXPECT_EQ(quorix_test::rejection_of(set("Local")), "invalid mode: Local");
  EXPECT_EQ(prefs(), R"({"storage_mode":"local"})");
}

TEST_F(DataDirCommands, EnvironmentWinsForGetStorageMode) {
  ASSERT_TRUE(core::set_storage_mode_pref(app, "local"));
  // The environment variable overrides the stored preference.
  ScopedEnv env("QUORIX_STORAGE_MODE", "icloud");
  EXPECT_EQ(core::current_storage_mode(app), "icloud");
}

TEST_F(DataDirCommands, AppDataDirTextAndCurrentDataDir) {
  EXPECT_EQ(core::app_data_dir_text(app), app_dir.string());
  FakeApp no_dir{"", ""};
  EXPECT_EQ(core::app_data_dir_text(no_dir), "");
  EXPECT_FALSE(std::filesystem::exists(app_dir));  // nothing is created by asking

  auto& data_dir = app.state<core::EffectiveDataDir>();
  // An unset EffectiveDataDir reads ".", and a byte that is not valid UTF-8 becomes U+FFFD in the
  // text answer, while effective_data_dir returns the path bytes unchanged.
  EXPECT_EQ(core::current_data_dir_text(data_dir), ".");
  data_dir.set("/data/\xFFx");
  EXPECT_EQ(core::current_data_dir_text(data_dir), "/data/\uFFFDx");
  EXPECT_EQ(core::effective_data_dir(app), std::filesystem::path("/data/\xFFx"));
}

}  // namespace
