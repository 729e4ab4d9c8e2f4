// The configuration thread: its stack, and a configuration that fails.
#include "src/config_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <thread>

namespace {

// The default stack of new threads follows `ulimit -s`, which is often 8 MiB already: the check
// runs with a smaller default, so that only a stack asked for by size can pass it.
TEST(ConfigThread, RunsWithAnEightMebibyteStack) {
  pthread_attr_t saved;
  ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
  pthread_attr_t small;
  pthread_attr_init(&small);
  pthread_attr_setstacksize(&small, 256 * 1024);
  ASSERT_EQ(pthread_setattr_default_np(&small), 0);
  pthread_attr_destroy(&small);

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
  std::thread([&] { other = stack_of_this_thread(); }).join();
  pthread_setattr_default_np(&saved);
  pthread_attr_destroy(&saved);

  EXPECT_LT(other, app::kConfigThreadStack) << "the smaller default was not in force";
  EXPECT_GE(stack, app::kConfigThreadStack);
}

TEST(ConfigThreadDeathTest, AFailingConfigurationExitsWith101) {
  EXPECT_EXIT(
      app::build_context_on_config_thread([]() -> std::expected<host::AppContext, std::string> {
        return std::unexpected(std::string("bad version"));
      }),
      testing::ExitedWithCode(101), "failed during creation: bad version");
  // Code that throws fails the same way, instead of ending the process from the thread.
  EXPECT_EXIT(
      app::build_context_on_config_thread([]() -> std::expected<host::AppContext, std::string> {
        throw std::runtime_error("out of luck");
      }),
      testing::ExitedWithCode(101), "failed during creation: out of luck");
}

}  // namespace
