#pragma once
// Process-wide values tying the page's recorder to window closing.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace core {

// A recording is live: every window close is held until the page has flushed it.
inline std::atomic<bool> RecordingLive{false};

// The flush a held close waits for: its number, 0 when none is pending. A number instead of a
// plain flag lets a fallback finish only the flush that started it, never a later one.
inline std::atomic<std::uint64_t> FlushPending{0};

// The label of the window whose close started the pending flush. Changes of FlushPending are
// made under this lock too, so a flush and its label are always taken out together.
struct PendingCloseLabelSlot {
  std::mutex mutex;
  std::optional<std::string> label;
};
inline PendingCloseLabelSlot PendingCloseLabel;

}  // namespace core
