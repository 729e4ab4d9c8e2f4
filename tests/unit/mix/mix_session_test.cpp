// The mix's answers that come before any ffmpeg run; the runs themselves are covered by the
// integration tests with the real ffmpeg.
#include "core/mix/mix_session.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/unit/support/fake_app.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;
using quorix_test::FakeApp;
using quorix_test::TempDir;

class MixSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    // A private temporary directory, so "nothing left behind" means an empty folder.
    const char* old = std::getenv("TMPDIR");
    old_tmpdir_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    const char* ffmpeg = std::getenv("QUORIX_FFMPEG_PATH");
    old_ffmpeg_ = ffmpeg ? std::optional<std::string>(ffmpeg) : std::nullopt;
    ::unsetenv("QUORIX_FFMPEG_PATH");
  }
  void TearDown() override {
    restore("TMPDIR", old_tmpdir_);
    restore("QUORIX_FFMPEG_PATH", old_ffmpeg_);
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  fs::path session_folder(const std::string& dir_name) {
    fs::path dir = data_.path() / "recordings" / dir_name;
    fs::create_directories(dir);
    return dir;
  }
  std::expected<host::Bytes, std::string> mix(const std::string& id) {
    FakeApp app({}, {}, /*with_main_window=*/false);
    app.use_data_dir(data_.path());
    return mix_session_audio(app, id, std::nullopt, 0, std::nullopt);
  }
  bool tmp_is_empty() const { return fs::is_empty(tmp_.path()); }

  TempDir data_;
  TempDir tmp_;
  std::optional<std::string> old_tmpdir_;
  std::optional<std::string> old_ffmpeg_;
};

TEST_F(MixSessionTest, AnswersBeforeFfmpegRunsAndLeavesNoFolder) {
  std::ofstream(session_folder("rec_meta") / "meta.json") << "{}";
  std::ofstream(session_folder("rec_parts") / "1.part") << "webm bytes";
  session_folder("rec_empty");
  struct Case {
    const char* id;
    const char* ffmpeg;  // nullptr: unset
    std::string error;
  };
  const Case cases[] = {
      {"---", nullptr, "INVALID_SESSION_ID"},
      {"", nullptr, "INVALID_SESSION_ID"},
      {"rec_empty", nullptr, "CONCAT_NO_PARTS: 会话目录下没有任何分片"},
      {"rec_meta", nullptr, "CONCAT_NO_PARTS: 会话目录下没有任何分片"},
      {"rec_parts", nullptr, "MIX_NO_FFMPEG: 找不到随包 ffmpeg(路径 '')"},
      {"rec_parts", "", "MIX_NO_FFMPEG: 找不到随包 ffmpeg(路径 '')"},
      {"rec_parts", "/nonexistent/ffmpeg",
       "MIX_NO_FFMPEG: 找不到随包 ffmpeg(路径 '/nonexistent/ffmpeg')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.ffmpeg) {
      ::setenv("QUORIX_FFMPEG_PATH", c.ffmpeg, 1);
    } else {
      ::unsetenv("QUORIX_FFMPEG_PATH");
    }
    auto mixed = mix(c.id);
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error(), c.error);
    EXPECT_TRUE(tmp_is_empty());
  }
}

TEST_F(MixSessionTest, MissingSessionIsTheListingError) {
  auto mixed = mix("rec_never_written");
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().rfind("read_dir failed: ", 0), 0u) << mixed.error();
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(MixSessionTest, UnusableTemporaryDirectoryIsMixTmp) {
  std::ofstream(session_folder("rec_1") / "1.part") << "x";
  fs::path file = tmp_.path() / "plain-file";
  std::ofstream(file) << "not a folder";
  ::setenv("TMPDIR", file.c_str(), 1);
  auto mixed = mix("rec_1");
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().rfind("MIX_TMP: ", 0), 0u) << mixed.error();
}

TEST_F(MixSessionTest, PlantedLinkAtTheFolderNameIsRefusedAndKept) {
  std::ofstream(session_folder("rec_1") / "1.part") << "x";
  TempDir elsewhere;
  fs::path planted = tmp_.path() / ("quorix-mix-" + std::to_string(::getpid()) + "-rec_1");
  fs::create_directory_symlink(elsewhere.path(), planted);
  auto mixed = mix("rec_1");
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().rfind("MIX_TMP: ", 0), 0u) << mixed.error();
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));  // the recording was not written there
}

}  // namespace
}  // namespace core
