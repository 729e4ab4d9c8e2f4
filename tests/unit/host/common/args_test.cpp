/*
 * Tests the command argument readers on messages built by message(). That helper names the command
 * cmd, so every error text can be compared in full. The tests cover optional strings, the integer
 * limits of i64, u64 and u32, byte arrays holding 0 to 255, and argument payloads that are not
 * JSON objects.
 */
#include <gtest/gtest.h>

#include "host/command.hpp"
#include "tests/unit/support/expected.hpp"

namespace {

using host::Json;
using quorix_test::error_of;

host::CommandMessage message(host::Payload payload) {
  host::CommandMessage m;
  m.name = "cmd";
  m.payload = std::move(payload);
  return m;
}

TEST(ArgReaders, OptionalMembersTreatAbsentAndNullAlike) {
  struct Case {
    Json args;
    std::optional<std::string> text;
    bool ok;
  };
  // Absent and null both give a successful empty optional, and an empty string counts as a value;
  // booleans and arrays are errors.
  const std::vector<Case> cases = {
      {Json::object(), std::nullopt, true},
      {{{"k", nullptr}}, std::nullopt, true},
      {{{"k", "x"}}, "x", true},
      {{{"k", ""}}, "", true},
      {{{"k", false}}, std::nullopt, false},
      {{{"k", Json::array()}}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto m = message(c.args);
    auto value = host::read_optional_string_arg(m, "k");
    ASSERT_EQ(value.has_value(), c.ok) << c.args.dump();
    if (c.ok) {
      EXPECT_EQ(*value, c.text) << c.args.dump();
    }
  }
}

TEST(ArgReaders, IntegersHonourTheirRange) {
  // INT64_MIN is written as -9223372036854775807 - 1 because 9223372036854775808 does not fit a
  // long long literal before it is negated.
  auto m = message(Json{
      {"neg", -9223372036854775807LL - 1}, {"max", 18446744073709551615ULL}, {"u32", 4294967295U}});
  EXPECT_EQ(host::read_i64_arg(m, "neg").value(), INT64_MIN);
  EXPECT_EQ(host::read_u64_arg(m, "max").value(), UINT64_MAX);
  EXPECT_EQ(host::read_u32_arg(m, "u32").value(), UINT32_MAX);
  // Errors quote the offending integer and the target type: the u64 maximum overflows i64, and
  // INT64_MIN is negative, so it does not fit u32.
  EXPECT_EQ(error_of(host::read_i64_arg(m, "max")),
            "invalid args `max` for command `cmd`: invalid value: integer `18446744073709551615`, "
            "expected i64");
  EXPECT_EQ(error_of(host::read_u32_arg(m, "neg")),
            "invalid args `neg` for command `cmd`: invalid value: integer `-9223372036854775808`, "
            "expected u32");
}

TEST(ArgReaders, ByteArraysKeepEveryValue) {
  Json bytes = Json::array();
  for (int i = 0; i < 256; ++i) bytes.push_back(i);
  auto m = message(Json{{"bytes", bytes}});
  auto value = host::read_byte_array_arg(m, "bytes");
  ASSERT_TRUE(value);
  ASSERT_EQ(value->size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ((*value)[static_cast<std::size_t>(i)], i);
  // A single value outside 0 to 255 fails the whole array, and the error quotes that value.
  auto bad = message(Json{{"bytes", {1, -1}}});
  EXPECT_EQ(error_of(host::read_byte_array_arg(bad, "bytes")),
            "invalid args `bytes` for command `cmd`: invalid value: integer `-1`, expected u8");
}

// Null, array, string and number payloads all report the key as missing rather than as a type
// error.
TEST(ArgReaders, NonObjectArgumentsCountAsMissingMembers) {
  for (Json args : {Json(nullptr), Json::array(), Json("text"), Json(3)}) {
    auto m = message(args);
    EXPECT_EQ(error_of(host::read_string_arg(m, "k")),
              "invalid args `k` for command `cmd`: command cmd missing required key k")
        << args.dump();
  }
}

}  // namespace
