#pragma once
// Before the application goes away (quit, SIGTERM at logout, the restart after a data-folder
// move) every page stores what it holds: "quorix:save-all" goes to every window, and what was to
// follow runs once each page that listens has answered with `save_all_done`, or when the wait
// runs out, so a hung page cannot keep the application from ending.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.hpp"

namespace core {

inline constexpr std::string_view kSaveAllEvent = "quorix:save-all";
inline constexpr std::chrono::milliseconds kSaveAllLimit = std::chrono::seconds(3);

// Registered state: the rounds of asking, one under way at a time. Any thread.
class SaveAllRounds {
 public:
  // See `save_all_then`.
  void request(host::AppHandle& app, std::function<void()> then, std::chrono::milliseconds limit);
  // Body of `save_all_done`: the page of window `label` has stored what it held for round
  // `round`. An answer for another round, or from a window not waited for, changes nothing.
  void answered(std::string_view label, std::uint64_t round);
  // The window is gone: the running round waits for it no longer.
  void window_gone(std::string_view label);

 private:
  struct Rounds {
    std::mutex mutex;
    std::uint64_t running = 0;  // the number of the round under way; 0 when none is
    std::uint64_t last = 0;
    std::set<std::string, std::less<>> waiting;
    std::vector<std::function<void()>> then;

    void finish(std::uint64_t number);
    void answered(std::string_view label, std::uint64_t number);
  };
  // Shared with the threads that wait for a round to run out.
  std::shared_ptr<Rounds> rounds_ = std::make_shared<Rounds>();
};

// Asks the pages to store, then runs `then` (on the thread that ends the round: the caller's when
// no page listens, else the one that delivers the last answer, or the wait's own thread). A
// request made while a round runs joins it: its `then` runs when that round ends. Any thread.
void save_all_then(host::AppHandle& app, std::function<void()> then,
                   std::chrono::milliseconds limit = kSaveAllLimit);

// The window is gone: the running round waits for it no longer.
void save_all_window_gone(host::AppHandle& app, std::string_view label);

}  // namespace core
