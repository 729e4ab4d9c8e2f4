#include "core/mix/muted_ranges.hpp"

#include <gtest/gtest.h>

namespace core {
namespace {

host::CommandMessage message_with(host::Payload payload) {
  host::CommandMessage m;
  m.name = "screen_audio_mix";
  m.payload = std::move(payload);
  return m;
}

host::CommandMessage message_with_ranges(const char* json) {
  host::Json args = host::Json::parse(
      R"({"sessionId":"rec_1","mutedRanges":)" + std::string(json) + "}", nullptr, false);
  EXPECT_FALSE(args.is_discarded()) << json;
  return message_with(args);
}

TEST(ReadMutedRanges, AbsentOrNullIsNone) {
  auto absent = read_muted_ranges(message_with(host::Json::object()));
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
  auto null = read_muted_ranges(message_with_ranges("null"));
  ASSERT_TRUE(null);
  EXPECT_FALSE(*null);
}

TEST(ReadMutedRanges, PairsOfNumbers) {
  struct Case {
    const char* json;
    std::vector<std::pair<double, double>> expected;
  };
  const Case cases[] = {
      {"[]", {}},
      {"[[1, 2]]", {{1, 2}}},
      {"[[10, 20.5], [30, 30], [-1.5, 1e3]]", {{10, 20.5}, {30, 30}, {-1.5, 1000}}},
      {"[[18446744073709551615, 0]]", {{18446744073709551615.0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto ranges = read_muted_ranges(message_with_ranges(c.json));
    ASSERT_TRUE(ranges) << ranges.error();
    ASSERT_TRUE(*ranges);
    ASSERT_EQ((*ranges)->size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ((**ranges)[i].start, c.expected[i].first);
      EXPECT_EQ((**ranges)[i].end, c.expected[i].second);
    }
  }
}

TEST(ReadMutedRanges, OtherShapesAreArgumentErrors) {
  const std::string prefix = "invalid args `mutedRanges` for command `screen_audio_mix`: ";
  struct Case {
    const char* json;
    std::string detail;
  };
  const Case cases[] = {
      {"[[1]]", "invalid length 1, expected a [start, end] pair"},
      {"[[1, 2, 3]]", "invalid length 3, expected a [start, end] pair"},
      {"[[1, 2], []]", "invalid length 0, expected a [start, end] pair"},
      {R"([["1", "2"]])", R"(invalid type: string "1", expected f64)"},
      {"[[1, null]]", "invalid type: null, expected f64"},
      {"[[1, 2], 5]", "invalid type: integer `5`, expected a [start, end] pair"},
      {R"({"start": 1, "end": 2})",
       "invalid type: map, expected null or a sequence of [start, end] pairs"},
      {R"("1-2")",
       R"(invalid type: string "1-2", expected null or a sequence of [start, end] pairs)"},
      {"true", "invalid type: boolean `true`, expected null or a sequence of [start, end] pairs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto ranges = read_muted_ranges(message_with_ranges(c.json));
    ASSERT_FALSE(ranges);
    EXPECT_EQ(ranges.error(), prefix + c.detail);
  }
}

TEST(ReadMutedRanges, BytesPayloadIsTheFrameworksError) {
  auto ranges = read_muted_ranges(message_with(host::Bytes{1, 2, 3}));
  ASSERT_FALSE(ranges);
  EXPECT_NE(ranges.error().find("invalid args `mutedRanges` for command `screen_audio_mix`"),
            std::string::npos);
  EXPECT_NE(ranges.error().find("bytes payload"), std::string::npos);
}

}  // namespace
}  // namespace core
