// The preferred port answered by get_server_port.
#include "core/server/port.hpp"

#include <gtest/gtest.h>

#include "tests/unit/support/temp_dir.hpp"

namespace {

// Per the cases, only an optional single plus sign followed by ASCII digits within 0 to 65535 is
// used, and leading zeros are allowed; anything else, unset included, gives 38080.
TEST(PreferredServerPort, ParsesOnlyPlainDecimals) {
  struct Case {
    const char* value;
    std::uint16_t expected;
  } cases[] = {
      {nullptr, 38080}, {"", 38080},      {"+", 38080},     {"8080", 8080},
      {"+8080", 8080},  {"0", 0},         {"65535", 65535}, {"65536", 38080},
      {" 8080", 38080}, {"8080 ", 38080}, {"-1", 38080},    {"-0", 38080},
      {"80a", 38080},   {"0x50", 38080},  {"008080", 8080}, {"99999999999999999999", 38080},
      {"++80", 38080},  {"８０", 38080},  {"\xFF", 38080},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::preferred_server_port_from(c.value), c.expected)
        << (c.value ? c.value : "(unset)");
  }
}

TEST(PreferredServerPort, ReadsTheShellsEnvironment) {
  {
    quorix_test::ScopedEnv env("QUORIX_PORT", "+9000");
    EXPECT_EQ(core::preferred_server_port(), 9000);
  }
  // With the variable given no value, the default port comes back.
  quorix_test::ScopedEnv env("QUORIX_PORT", std::nullopt);
  EXPECT_EQ(core::preferred_server_port(), 38080);
}

}  // namespace
