/*
 * Checks the build-time configuration and the thread that builds it. It covers the parsing of
 * semantic versions, the values of the shipped application context, and
 * build_context_on_config_thread. The stack test measures the stack from inside the given builder
 * and compares it with a plain std::thread started under a reduced default. The death tests
 * require that an error the builder returns, or an exception it throws, ends the process with code
 * 101 and a message naming that error.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <thread>

#include "config/context.hpp"
#include "src/config_thread.hpp"

namespace {

TEST(Config, SemanticVersions) {
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  };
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
    ASSERT_EQ(v.has_value(), c.ok) << c.text;
    // A failed parse has no fields, so only the success flag is checked for it.
    if (!c.ok) continue;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre);
    EXPECT_EQ(v->build, c.build);
  }
}

TEST(Config, ContextHoldsTheShippedValues) {
  auto context = config::build_app_context(nullptr);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->identity.product_name, "Quorix");
  EXPECT_EQ(context->identity.identifier, "com.quorix.desktop");
  EXPECT_EQ(context->identity.package_version.major, 4u);
  EXPECT_EQ(context->identity.package_version.patch, 6u);
  EXPECT_EQ(context->dev_url.host, "localhost");
  EXPECT_EQ(context->dev_url.port, 5173);
  EXPECT_FALSE(context->content_security_policy.has_value());
  EXPECT_EQ(context->capability.grants.size(), 139u);  // the table itself: unit_capability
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
  EXPECT_EQ(context->default_window_icon.rgba.size(), 4096u);
  EXPECT_EQ(context->default_window_icon.width, 32);
}

// The default stack of new threads follows `ulimit -s`, which is often 8 MiB already: the check
// runs with a smaller default, so that only a stack asked for by size can pass it.
TEST(ConfigThread, RunsWithAnEightMebibyteStack) {
  pthread_attr_t saved;
  // Saves the process-wide default thread attributes so they can be put back afterwards; the _np
  // calls are GNU extensions.
  ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
  pthread_attr_t small;
  pthread_attr_init(&small);
  pthread_attr_setstacksize(&small, 256 * 1024);
  ASSERT_EQ(pthread_setattr_default_np(&small), 0);
  pthread_attr_destroy(&small);

  // Reads the attributes of the thread that is actually running; the attr filled in by
  // pthread_getattr_np must be destroyed afterwards.
  const auto stack_of_this_thread = [] {
    pthread_attr_t attr;
    std::size_t size = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
  };
  std::size_t stack = 0;
  app::build_context_on_config_thread([&]() -> std::expected<host::AppContext, std::string> {
    stack = stack_of_this_thread();
    return host::AppContext{};
  });
  std::size_t other = 0;
  // A plain thread started under the same reduced default serves as the control.
  std::thread([&] { other = stack_of_this_thread(); }).join();
  // The default is restored before the expectations, so later tests start their threads with the
  // saved attributes.
  pthread_setattr_default_np(&saved);
  pthread_attr_destroy(&saved);

  EXPECT_LT(other, app::kConfigThreadStack) << "the smaller default was not in force";
  EXPECT_GE(stack, app::kConfigThreadStack);
}

// Suites whose names end in DeathTest are run before the others. EXPECT_EXIT runs the statement in
// a child process and matches the child's stderr against the given text as a regular expression.
TEST(ConfigThreadDeathTest, AFailingConfigurationExitsWith101) {
  EXPECT_EXIT(app::build_context_on_config_thread(
                  []() -> std::expected<host::AppContext, std::string> {
                    return std::unexpected(std::string("bad version"));
                  }),
              testing::ExitedWithCode(101), "failed during creation: bad version");
  // Code that throws fails the same way, instead of ending the process from the thread.
  EXPECT_EXIT(app::build_context_on_config_thread(
                  []() -> std::expected<host::AppContext, std::string> {
                    throw std::runtime_error("out of luck");
                  }),
              testing::ExitedWithCode(101), "failed during creation: out of luck");
}

}  // namespace
