#pragma once
// Registered state tying the page's recorder to window closing: whether a recording is live, and
// the flush that a held close waits for. Any thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace core {

class LiveRecording {
 public:
  // A recording is live: every window close is held until the page has flushed it.
  void set_live(bool live);
  bool is_live() const;

  // For a close of window `label`: nullopt when no recording is live (the close proceeds);
  // otherwise the close is held, and the number of the flush it starts, or 0 when a flush is
  // pending already (that close is forgotten: one event, one fallback).
  std::optional<std::uint64_t> hold_close(std::string_view label);

  // Ends flush `flush` if it is the pending one (0: whichever is pending), also ending the live
  // recording when `end_live`, and gives the label of its held window. Exactly one finisher of
  // a flush gets the label; every other one gets nullopt. A number instead of a plain flag lets a
  // fallback finish only the flush that started it, never a later one.
  std::optional<std::string> finish_flush(std::uint64_t flush, bool end_live);

  // The number of the pending flush, 0 when none is, and the window its close was held for.
  std::uint64_t pending_flush() const;
  std::optional<std::string> held_window() const;

 private:
  mutable std::mutex mutex_;
  bool live_ = false;
  std::uint64_t pending_ = 0;
  std::uint64_t last_ = 0;
  std::optional<std::string> held_label_;  // set together with pending_
};

}  // namespace core
