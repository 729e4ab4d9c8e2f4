#pragma once
// Before the application goes away (quit, SIGTERM at logout, the restart after a data-folder
// move) every page stores what it holds: "quorix:save-all" goes to every window, and what was to
// follow runs once each page that listens has answered with `save_all_done`, or when the wait
// runs out, so a hung page cannot keep the application from ending.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "host/app.hpp"

namespace core {

inline constexpr std::string_view kSaveAllEvent = "quorix:save-all";
inline constexpr std::chrono::milliseconds kSaveAllLimit = std::chrono::seconds(3);

// Asks the pages to store, then runs `then` (on the thread that ends the round: the caller's when
// no page listens, else the one that delivers the last answer, or the wait's own thread). A
// request made while a round runs joins it: its `then` runs when that round ends. Any thread.
void save_all_then(host::AppHandle& app, std::function<void()> then,
                   std::chrono::milliseconds limit = kSaveAllLimit);

// Body of `save_all_done`: the page of window `label` has stored what it held for round `round`.
// An answer for another round, or from a window not waited for, changes nothing.
void save_all_done(std::string_view label, std::uint64_t round);

// The window is gone: the running round waits for it no longer.
void save_all_window_gone(std::string_view label);

}  // namespace core
