#include "core/recording/flush.hpp"

#include <thread>

#include "core/recording/live.hpp"
#include "core/support/thread.hpp"

namespace core {

host::CloseDecision hold_close_during_recording(host::AppHandle& app, std::string_view label,
                                                std::chrono::milliseconds fallback_delay) {
  const auto flush = app.state<LiveRecording>().hold_close(label);
  if (!flush) return host::CloseDecision::Proceed;
  if (*flush == 0) return host::CloseDecision::Hold;
  app.emit(kRecordingFlushEvent, nullptr);
  spawn_thread([&app, flush = *flush, fallback_delay] {
    close_after_flush_timeout(app, flush, fallback_delay);
  });
  return host::CloseDecision::Hold;
}

void recording_flush_done(host::AppHandle& app) {
  auto& recording = app.state<LiveRecording>();
  // Ended first, so the close asked for below passes the run-event handler.
  recording.set_live(false);
  const auto label = recording.finish_flush(0, false);
  if (!label) return;
  if (auto window = app.find_window(*label)) window->close();
}

void close_after_flush_timeout(host::AppHandle& app, std::uint64_t flush,
                               std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  // The live recording is ended only by the fallback that wins its flush.
  const auto label = app.state<LiveRecording>().finish_flush(flush, true);
  if (!label) return;
  if (auto window = app.find_window(*label)) window->destroy();
}

}  // namespace core
