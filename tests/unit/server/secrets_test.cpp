// Loading the encryption key from "secrets.json", and replacing it when it is not usable.
#include "core/server/secrets.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "host/json.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

using quorix_test::read_file;
using quorix_test::TempDir;
using quorix_test::write_file;

// The same 64 hex digits in upper and lower case; a loaded key is expected in the lower-case form.
const std::string kUpper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
const std::string kLower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A newly written file holds exactly one field, a 64-digit lower-case hex key, with no spaces
// anywhere.
bool is_new_key_file(const std::string& text) {
  static const std::regex form(R"(\{"encryption_key":"[0-9a-f]{64}"\})");
  return std::regex_match(text, form);
}

TEST(EncryptionKey, StoredKeyIsNormalisedAndFileLeftUntouched) {
  // Spaces around the key, JSON-escaped white space and extra fields are all accepted; the key is
  // trimmed and lower-cased.
  const std::string stored[] = {
      R"({"encryption_key":"  )" + kUpper + R"( "})",
      "{\"encryption_key\":\"\\u3000\\t" + kUpper + "\\n\"}",
      R"({"other":1,"encryption_key":")" + kLower + R"("})",
  };
  for (const auto& text : stored) {
    TempDir dir;
    write_file(dir / "secrets.json", text);
    ::chmod((dir / "secrets.json").c_str(), 0644);
    EXPECT_EQ(core::load_or_create_encryption_key(dir.path()), kLower) << text;
    EXPECT_EQ(read_file(dir / "secrets.json"), text);
    struct stat info {};
    ::stat((dir / "secrets.json").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0644u);  // a stored key's file is not rewritten
  }
}

TEST(EncryptionKey, UnusableKeysAreReplacedByAFreshOwnerOnlyFile) {
  // Missing, empty, non-JSON, non-object, wrong-length, non-hex, numeric, placeholder and
  // non-UTF-8 contents are each replaced by a new key.
  const std::optional<std::string> cases[] = {
      std::nullopt,  // no file
      "",
      "not json",
      R"(["0123"])",
      R"({"encryption_key":")" + kLower.substr(1) + R"("})",   // 63 digits
      R"({"encryption_key":")" + kLower + R"(0"})",            // 65 digits
      R"({"encryption_key":")" + kLower.substr(1) + R"(g"})",  // not hex
      R"({"encryption_key":12345})",                           // a number
      R"({"encryption_key":")" + core::placeholder_encryption_key() + R"(", "keep": true})",
      "{\"encryption_key\":\"" + kLower + "\xFF\"}",  // not UTF-8
  };
  for (const auto& text : cases) {
    TempDir dir;
    if (text) write_file(dir / "secrets.json", *text);
    const std::string key = core::load_or_create_encryption_key(dir.path());
    const std::string written = read_file(dir / "secrets.json");
    EXPECT_TRUE(is_new_key_file(written)) << written;
    EXPECT_EQ(written, R"({"encryption_key":")" + key + R"("})");
    struct stat info {};
    ::stat((dir / "secrets.json").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << text.value_or("(none)");
    // The next launch uses the written key unchanged.
    EXPECT_EQ(core::load_or_create_encryption_key(dir.path()), key);
  }
}

// A fresh key is generated for each folder, not taken from a fixed value.
TEST(EncryptionKey, NewKeysDiffer) {
  TempDir a, b;
  EXPECT_NE(core::load_or_create_encryption_key(a.path()),
            core::load_or_create_encryption_key(b.path()));
}

TEST(EncryptionKey, UnwritableFileStillGivesAKeyForThisRun) {
  TempDir dir;
  // A folder in place of the file makes the write fail; a 64-character key is still returned, and
  // only a warning with the system's error text goes to stderr.
  std::filesystem::create_directory(dir / "secrets.json");  // cannot be opened for writing
  testing::internal::CaptureStderr();
  const std::string key = core::load_or_create_encryption_key(dir.path());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(err, "[quorix-desktop] WARNING: could not persist encryption key: Is a directory\n");
}

// The placeholder has a key's length and the same value on every call; a file holding it counts as
// unusable in the test above.
TEST(EncryptionKey, PlaceholderIsFixedAndSixtyFourLong) {
  EXPECT_EQ(core::placeholder_encryption_key().size(), 64u);
  EXPECT_EQ(core::placeholder_encryption_key(), core::placeholder_encryption_key());
}

}  // namespace
