#pragma once
// A fixture for the close-holding tests: the flush protocol's process-wide values back at Idle,
// and a fresh application with the windows the page opens ("main", a meeting and a pop-out).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "core/recording/live.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace quorix_test {

// Long enough that a fallback started by a held close never wakes during a test; the tests wake
// fallbacks themselves by calling close_after_flush_timeout.
inline constexpr auto kNeverWakes = std::chrono::hours(1);

class WindowsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    core::RecordingLive.store(false);
    core::FlushPending.store(0);
    {
      std::lock_guard lock(core::PendingCloseLabel.mutex);
      core::PendingCloseLabel.label.reset();
    }
    // Lasting: a fallback thread keeps a reference to the handle while it sleeps.
    app_ = &lasting_fake_app();
    for (const char* label : {"main", "meeting-1", "popout-2"}) app_->open_window(label);
  }

  FakeApp* app_ = nullptr;
};

}  // namespace quorix_test
