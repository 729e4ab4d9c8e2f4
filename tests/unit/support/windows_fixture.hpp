#pragma once
// A fixture for the close-holding tests: a fresh application, its recording idle, with the windows
// the page opens ("main", a meeting and a pop-out).
#include <gtest/gtest.h>

#include <chrono>

#include "core/recording/live.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace quorix_test {

// Long enough that a fallback started by a held close never wakes during a test; the tests wake
// fallbacks themselves by calling close_after_flush_timeout.
inline constexpr auto kNeverWakes = std::chrono::hours(1);

class WindowsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lasting: a fallback thread keeps a reference to the handle while it sleeps.
    app_ = &lasting_fake_app();
    for (const char* label : {"main", "meeting-1", "popout-2"}) app_->open_window(label);
    live_ = &app_->state<core::LiveRecording>();
  }

  FakeApp* app_ = nullptr;
  core::LiveRecording* live_ = nullptr;
};

}  // namespace quorix_test
