#pragma once
// Process-wide flags tying the page's recorder to window closing.
#include <atomic>

namespace core {

// A recording is live: every window close is held until the page has flushed it.
inline std::atomic<bool> RecordingLive{false};
// A held close waits for the page's flush.
inline std::atomic<bool> FlushPending{false};

}  // namespace core
