// The build-time configuration: semantic versions and the shipped context.
#include "config/context.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Config, SemanticVersions) {
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  };
  // The rejected texts cover a missing patch part, a leading zero, a non-numeric part and empty
  // text. The pre-release follows '-' and the build metadata follows '+'.
  const std::vector<Case> cases = {
      {"4.0.6", true, 4, 0, 6, "", ""},
      {"1.2.3-beta.1+exp.sha", true, 1, 2, 3, "beta.1", "exp.sha"},
      {"10.20.30", true, 10, 20, 30, "", ""},
      {"1.2", false, 0, 0, 0, "", ""},
      {"01.2.3", false, 0, 0, 0, "", ""},
      {"1.2.x", false, 0, 0, 0, "", ""},
      {"", false, 0, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    auto v = config::parse_semver(c.text);
    // ASSERT rather than EXPECT, because v is dereferenced below and must hold a value whenever a
    // case expects success.
    ASSERT_EQ(v.has_value(), c.ok) << c.text;
    // A failed parse has no fields, so for those cases only the success flag is checked.
    if (!c.ok) continue;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre);
    EXPECT_EQ(v->build, c.build);
  }
}

TEST(Config, ContextHoldsTheShippedValues) {
  // The builder is given nullptr and must still succeed; the ASSERT ends the test before any field
  // of a missing context is read.
  auto context = config::build_app_context(nullptr);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->identity.product_name, "Quorix");
  EXPECT_EQ(context->identity.identifier, "com.quorix.desktop");
  EXPECT_EQ(context->identity.package_version.major, 4u);
  EXPECT_EQ(context->identity.package_version.patch, 6u);
  EXPECT_EQ(context->dev_url.host, "localhost");
  EXPECT_EQ(context->dev_url.port, 5173);
  EXPECT_FALSE(context->content_security_policy.has_value());
  EXPECT_EQ(context->capability.grants.size(), 139u);  // the table itself: unit_host_common
  ASSERT_EQ(context->windows.size(), 1u);
  const auto& main = context->windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Quorix");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 880);
  EXPECT_EQ(main.min_height, 560);
  EXPECT_TRUE(main.center);
  EXPECT_FALSE(main.file_drop);
  EXPECT_EQ(context->bundle_icons.size(), 5u);
  // 4096 bytes equals a 32 by 32 icon at four bytes per pixel, though only the width is checked
  // here.
  EXPECT_EQ(context->default_window_icon.rgba.size(), 4096u);
  EXPECT_EQ(context->default_window_icon.width, 32);
}

}  // namespace
