#pragma once
// The flush protocol: a window close during a live recording is held, the page is told to stop
// and save ("quorix:recording-flush"), and the close finishes when the page reports it is done
// (recording_flush_done) or, at the latest, when the fallback wakes.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "host/app.hpp"
#include "host/run_event.hpp"

namespace core {

inline constexpr std::string_view kRecordingFlushEvent = "quorix:recording-flush";
inline constexpr std::chrono::milliseconds kFlushFallbackDelay = std::chrono::seconds(15);

// For a close request of window `label`: Proceed when no recording is live; otherwise Hold, and
// the first held request starts a flush (label kept, event emitted, fallback thread started).
// Main thread.
host::CloseDecision hold_close_during_recording(
    host::AppHandle& app, std::string_view label,
    std::chrono::milliseconds fallback_delay = kFlushFallbackDelay);

// Body of the command: ends the live recording, then, when a flush is pending, finishes it by
// asking the held window to close again. Never fails.
void recording_flush_done(host::AppHandle& app);

// Body of the fallback thread of flush number `flush`: after the delay, when that same flush is
// still pending, ends the live recording and destroys the held window.
void close_after_flush_timeout(host::AppHandle& app, std::uint64_t flush,
                               std::chrono::milliseconds delay);

}  // namespace core
