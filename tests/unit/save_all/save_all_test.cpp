// Before the application goes, the pages that listen are asked to store what they hold; what was
// to follow runs once, when the last of them has answered for the round, or when the wait runs
// out.
#include "core/save_all/save_all.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/support/fake_app.hpp"

namespace {

using namespace std::chrono_literals;
using quorix_test::FakeApp;

constexpr auto kLong = std::chrono::hours(1);  // no wait runs out during the test

class SaveAll : public ::testing::Test {
 protected:
  SaveAll() {
    for (const char* label : {"popout-1", "meeting-1"}) app_.open_window(label);
  }

  // The page of window `label` answers `save_all_done` for round `round`.
  void answered(std::string_view label, std::uint64_t round) {
    app_.state<core::SaveAllRounds>().answered(label, round);
  }

  std::function<void()> then(std::string what) {
    return [this, what] {
      std::lock_guard lock(mutex_);
      done_.push_back(what);
    };
  }
  std::vector<std::string> done() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  bool wait_done(std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (done().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  // The round number of the one "quorix:save-all" emitted so far.
  std::uint64_t asked_round() {
    const auto events = app_.events();
    EXPECT_EQ(events.size(), 1u);
    if (events.empty()) return 0;
    EXPECT_EQ(events[0].name, "quorix:save-all");
    return events[0].payload.at("round").get<std::uint64_t>();
  }

  FakeApp app_;
  std::mutex mutex_;
  std::vector<std::string> done_;
};

TEST_F(SaveAll, WithoutAListeningPageWhatFollowsRunsAtOnce) {
  core::save_all_then(app_, then("quit"), kLong);
  EXPECT_EQ(done(), std::vector<std::string>{"quit"});
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(SaveAll, EveryListeningPageIsWaitedForThenWhatFollowsRunsOnce) {
  app_.page_listens("main", "quorix:save-all");
  app_.page_listens("popout-1", "quorix:save-all");
  app_.page_listens("meeting-1", "quorix:recording-flush");  // listens to something else
  core::save_all_then(app_, then("quit"), kLong);
  const std::uint64_t round = asked_round();
  ASSERT_GT(round, 0u);

  answered("main", round + 1);   // an answer for another round
  answered("meeting-1", round);  // a window not waited for
  answered("main", round);
  answered("main", round);  // twice from one page still counts once
  EXPECT_TRUE(done().empty());
  answered("popout-1", round);
  EXPECT_EQ(done(), std::vector<std::string>{"quit"});
  answered("popout-1", round);
  EXPECT_EQ(done().size(), 1u);
}

TEST_F(SaveAll, APageThatNeverAnswersIsWaitedForAtMostTheLimit) {
  app_.page_listens("main", "quorix:save-all");
  core::save_all_then(app_, then("quit"), 50ms);
  const std::uint64_t round = asked_round();
  ASSERT_TRUE(wait_done(1, 10s));
  answered("main", round);  // late: nothing more happens
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(done(), std::vector<std::string>{"quit"});
}

TEST_F(SaveAll, ARequestDuringARoundJoinsIt) {
  app_.page_listens("main", "quorix:save-all");
  core::save_all_then(app_, then("quit"), kLong);
  core::save_all_then(app_, then("quit again"), kLong);
  const std::uint64_t round = asked_round();  // one request to the pages only
  EXPECT_TRUE(done().empty());
  answered("main", round);
  EXPECT_EQ(done(), (std::vector<std::string>{"quit", "quit again"}));

  // The next request is a round of its own.
  app_.forget_effects();
  core::save_all_then(app_, then("restart"), kLong);
  EXPECT_GT(asked_round(), round);
  answered("main", round);
  EXPECT_EQ(done().size(), 2u);
  answered("main", round + 1);
  EXPECT_EQ(done().back(), "restart");
}

TEST_F(SaveAll, AWindowThatGoesAwayIsNoLongerWaitedFor) {
  app_.page_listens("main", "quorix:save-all");
  app_.page_listens("popout-1", "quorix:save-all");
  core::save_all_then(app_, then("quit"), kLong);
  const std::uint64_t round = asked_round();
  answered("main", round);
  core::save_all_window_gone(app_, "meeting-1");
  EXPECT_TRUE(done().empty());
  core::save_all_window_gone(app_, "popout-1");
  EXPECT_EQ(done(), std::vector<std::string>{"quit"});
}

}  // namespace
