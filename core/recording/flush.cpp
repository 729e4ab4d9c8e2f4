#include "core/recording/flush.hpp"

#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/recording/live.hpp"
#include "core/support/thread.hpp"

namespace core {
namespace {

// Only the main thread starts flushes; the counter is atomic for the tests' sake.
std::atomic<std::uint64_t> last_flush{0};

// Ends flush `flush` if it is the pending one (0: whichever is pending) and gives the label of
// its held window; a flush and its label are set together, under the same lock. Exactly one
// finisher of a flush gets the label; every other one gets nullopt.
std::optional<std::string> finish_flush(std::uint64_t flush, bool clear_live) {
  std::lock_guard lock(PendingCloseLabel.mutex);
  const std::uint64_t pending = FlushPending.load();
  if (pending == 0 || (flush != 0 && pending != flush)) return std::nullopt;
  FlushPending.exchange(0);
  if (clear_live) RecordingLive.exchange(false);
  return std::exchange(PendingCloseLabel.label, std::nullopt);
}

}  // namespace

host::CloseDecision hold_close_during_recording(host::AppHandle& app, std::string_view label,
                                                std::chrono::milliseconds fallback_delay) {
  if (!RecordingLive.load()) return host::CloseDecision::Proceed;
  std::uint64_t flush = 0;
  {
    std::lock_guard lock(PendingCloseLabel.mutex);
    std::uint64_t none = 0;
    const std::uint64_t next = last_flush.fetch_add(1) + 1;
    // A close during a pending flush stays held and is forgotten: one event, one fallback.
    if (!FlushPending.compare_exchange_strong(none, next)) return host::CloseDecision::Hold;
    flush = next;
    PendingCloseLabel.label = std::string(label);
  }
  app.emit(kRecordingFlushEvent, nullptr);
  spawn_thread([&app, flush, fallback_delay] {
    close_after_flush_timeout(app, flush, fallback_delay);
  });
  return host::CloseDecision::Hold;
}

void recording_flush_done(host::AppHandle& app) {
  // Cleared first, so the close asked for below passes the run-event handler.
  RecordingLive.exchange(false);
  const auto label = finish_flush(0, false);
  if (!label) return;
  if (auto window = app.find_window(*label)) window->close();
}

void close_after_flush_timeout(host::AppHandle& app, std::uint64_t flush,
                               std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  // RecordingLive is cleared only by the fallback that wins its flush.
  const auto label = finish_flush(flush, true);
  if (!label) return;
  if (auto window = app.find_window(*label)) window->destroy();
}

}  // namespace core
