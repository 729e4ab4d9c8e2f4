// The preferences rewrite and the text reader behind it.
#include "core/data_dir/prefs.hpp"

#include <gtest/gtest.h>

namespace {

using core::update_prefs_text;
using host::Json;

// One rewrite: the input text, the pairs to set in the given order, and the exact text expected
// back.
struct RewriteCase {
  const char* name;
  std::string before;
  std::vector<core::PrefsPair> pairs;
  std::string after;
};

class UpdatePrefsText : public testing::TestWithParam<RewriteCase> {};

std::string rewrite(const RewriteCase& c) {
  // update_prefs_text takes an initializer list; the cases use at most two pairs.
  switch (c.pairs.size()) {
    case 1:
      return update_prefs_text(c.before, {c.pairs[0]});
    case 2:
      return update_prefs_text(c.before, {c.pairs[0], c.pairs[1]});
    // Zero pairs, and more than two, both fall through to an empty list.
    default:
      return update_prefs_text(c.before, {});
  }
}

// The output is compared byte for byte, so spacing, key order and escaping all count.
TEST_P(UpdatePrefsText, GivesCompactKeyOrderedText) {
  EXPECT_EQ(rewrite(GetParam()), GetParam().after);
}

// The cases show the rules. Members come out compact with their keys sorted, even when the pairs
// arrive in another order. Members that are not set are kept. Text that is not a valid JSON object
// starts a fresh object: empty text, an array, a bare string and invalid JSON all do. A null value
// is written rather than removing its key. Only the quote, the backslash and control characters
// are escaped, while non-ASCII text and '/' pass through as they are. The last argument names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatePrefsText,
    testing::Values(
        RewriteCase{"EmptyTextStartsAnObject",
                    "",
                    {{"storage_mode", Json("icloud")}},
                    R"({"storage_mode":"icloud"})"},
        RewriteCase{"OtherMembersKeptAndSorted",
                    R"({"zeta": 1, "storage_mode": "local", "alpha": [true]})",
                    {{"storage_mode", Json("icloud")}},
                    R"({"alpha":[true],"storage_mode":"icloud","zeta":1})"},
        RewriteCase{"ArrayIsReplaced",
                    "[1,2]",
                    {{"storage_mode", Json("local")}},
                    R"({"storage_mode":"local"})"},
        RewriteCase{"BareStringIsReplaced",
                    R"("local")",
                    {{"storage_mode", Json("local")}},
                    R"({"storage_mode":"local"})"},
        RewriteCase{"InvalidJsonLosesItsMembers",
                    R"({"storage_mode":"icloud",)",
                    {{"storage_mode", Json("local")}},
                    R"({"storage_mode":"local"})"},
        RewriteCase{
            "MigrationOrderAndEarlierMode",
            R"({"storage_mode":"icloud"})",
            {{"data_dir_override", Json("/mnt/新 data")}, {"migrate_pending", Json(true)}},
            R"({"data_dir_override":"/mnt/新 data","migrate_pending":true,"storage_mode":"icloud"})"},
        RewriteCase{"FailedOverrideBecomesNullNotRemoved",
                    R"({"data_dir_override":"/x","migrate_pending":true})",
                    {{"migrate_pending", Json(false)}, {"data_dir_override", Json(nullptr)}},
                    R"({"data_dir_override":null,"migrate_pending":false})"},
        RewriteCase{"OnlyQuoteBackslashAndControlsEscaped",
                    R"({"k":"a\"b\\c\u0001é/"})",
                    {{"storage_mode", Json("local")}},
                    "{\"k\":\"a\\\"b\\\\c\\u0001\xC3\xA9/\",\"storage_mode\":\"local\"}"},
        RewriteCase{"NestedValuesStayCompact",
                    "{\"n\" : { \"b\" : 2 , \"a\" : [ 1 , 2 ] }}",
                    {{"storage_mode", Json("local")}},
                    R"({"n":{"a":[1,2],"b":2},"storage_mode":"local"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case gives the JSON text to parse and the data_dir_override value expected from it, with
// nullopt where no usable string is present.
struct PrefsStringCase {
  const char* name;
  std::string json;
  std::optional<std::string> expected;
};

class PrefsString : public testing::TestWithParam<PrefsStringCase> {};

TEST_P(PrefsString, GivesNonBlankStringsUntrimmed) {
  const Json value = Json::parse(GetParam().json, nullptr, false);
  EXPECT_EQ(core::prefs_string(value, "data_dir_override"), GetParam().expected);
}

// A string counts only if it holds something other than Unicode white space, and it is then
// returned untrimmed. Blank, empty, null, numeric, absent and non-object inputs all give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrefsString,
    testing::Values(
        PrefsStringCase{"Path", R"({"data_dir_override":"/data"})", "/data"},
        PrefsStringCase{"BlanksAroundKept", R"({"data_dir_override":"  /data "})", "  /data "},
        PrefsStringCase{"OnlyBlanks", R"({"data_dir_override":" \t\n"})", std::nullopt},
        PrefsStringCase{"UnicodeBlanks", "{\"data_dir_override\":\"\u3000\u00a0\"}", std::nullopt},
        PrefsStringCase{"Empty", R"({"data_dir_override":""})", std::nullopt},
        PrefsStringCase{"Null", R"({"data_dir_override":null})", std::nullopt},
        PrefsStringCase{"Number", R"({"data_dir_override":5})", std::nullopt},
        PrefsStringCase{"Absent", R"({"storage_mode":"x"})", std::nullopt},
        PrefsStringCase{"NotAnObject", R"(["/data"])", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
