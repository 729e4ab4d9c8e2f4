/*
 * Mutex-guarded state for holding window closes during a recording: hold_close opens a numbered
 * flush, and finish_flush closes it for at most one caller.
 */
#include "core/recording/live.hpp"

#include <utility>

namespace core {

void LiveRecording::set_live(bool live) {
  std::lock_guard lock(mutex_);
  live_ = live;
}

bool LiveRecording::is_live() const {
  std::lock_guard lock(mutex_);
  return live_;
}

std::optional<std::uint64_t> LiveRecording::hold_close(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (!live_) return std::nullopt;
  // A second close during a pending flush is held but its label is not kept.
  if (pending_ != 0) return 0;
  pending_ = ++last_;
  held_label_ = std::string(label);
  return pending_;
}

std::optional<std::string> LiveRecording::finish_flush(std::uint64_t flush, bool end_live) {
  std::lock_guard lock(mutex_);
  // Flush 0 matches any pending flush; real numbers start at 1 because last_ is incremented before
  // use.
  if (pending_ == 0 || (flush != 0 && pending_ != flush)) return std::nullopt;
  pending_ = 0;
  if (end_live) live_ = false;
  return std::exchange(held_label_, std::nullopt);
}

std::uint64_t LiveRecording::pending_flush() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

std::optional<std::string> LiveRecording::held_window() const {
  std::lock_guard lock(mutex_);
  return held_label_;
}

}  // namespace core
