// Resolution of the storage mode from the environment and "prefs.json".
#include <gtest/gtest.h>

#include "core/data_dir/prefs.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

using quorix_test::ScopedEnv;
using quorix_test::TempDir;

// Each case sets the environment variable and the file independently and names the mode they
// should resolve to.
struct ModeCase {
  const char* name;
  std::optional<std::string> env;   // QUORIX_STORAGE_MODE, unset when nullopt
  std::optional<std::string> file;  // "prefs.json", absent when nullopt
  std::string expected;
};

class ResolveStorageMode : public testing::TestWithParam<ModeCase> {};

TEST_P(ResolveStorageMode, FollowsEnvironmentThenFile) {
  // A fresh TempDir for each case means no prefs.json is carried over from an earlier case.
  TempDir dir;
  if (GetParam().file) quorix_test::write_file(dir / "prefs.json", *GetParam().file);
  ScopedEnv env("QUORIX_STORAGE_MODE", GetParam().env);
  EXPECT_EQ(core::resolve_storage_mode(dir.path()), GetParam().expected);
}

// The cases show the order. A non-blank environment value wins exactly as given, untrimmed and
// unvalidated. Otherwise a string storage_mode read from an object file is used, even an empty
// one. Anything else falls back to "local": an absent file, a non-string value, a non-object file,
// invalid JSON or invalid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveStorageMode,
    testing::Values(
        ModeCase{"NoFileNoEnv", std::nullopt, std::nullopt, "local"},
        ModeCase{"FileSaysIcloud", std::nullopt, R"({"storage_mode":"icloud"})", "icloud"},
        ModeCase{"EnvWinsOverFile", "icloud", R"({"storage_mode":"local"})", "icloud"},
        ModeCase{"BlankEnvIgnored", " \t ", R"({"storage_mode":"icloud"})", "icloud"},
        ModeCase{"EmptyEnvIgnored", "", std::nullopt, "local"},
        ModeCase{"EnvKeptUntrimmed", " icloud ", R"({"storage_mode":"local"})", " icloud "},
        ModeCase{"UnknownEnvNotValidated", "floppy", std::nullopt, "floppy"},
        ModeCase{"EmptyStringInFile", std::nullopt, R"({"storage_mode":""})", ""},
        ModeCase{"NumberInFile", std::nullopt, R"({"storage_mode":5})", "local"},
        ModeCase{"ArrayFile", std::nullopt, R"(["icloud"])", "local"},
        ModeCase{"BareStringFile", std::nullopt, R"("icloud")", "local"},
        ModeCase{"InvalidJsonFile", std::nullopt, R"({"storage_mode":"icloud")", "local"},
        ModeCase{"NotUtf8File", std::nullopt, "{\"storage_mode\":\"icl\xFFoud\"}", "local"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
