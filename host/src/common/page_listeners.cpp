/*
 * Keeps the registrations as a flat list of window, event and handler triples under one mutex.
 * listen adds a triple at most once. unlisten removes by exact match and drop_window removes by
 * window. The two queries scan the whole list.
 */
#include "page_listeners.hpp"

#include <algorithm>

namespace host {

void PageListeners::listen(std::string window, std::string event, std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  // A repeated registration of the same triple is ignored, so one unlisten removes it completely.
  if (std::ranges::any_of(entries_, [&](const Entry& e) {
        return e.window == window && e.event == event && e.handler == handler;
      }))
    return;
  entries_.push_back({std::move(window), std::move(event), handler});
}

bool PageListeners::unlisten(std::string_view window, std::string_view event,
                             std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  return std::erase_if(entries_, [&](const Entry& e) {
           return e.window == window && e.event == event && e.handler == handler;
         }) > 0;
}

bool PageListeners::listens(std::string_view window, std::string_view event) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(
      entries_, [&](const Entry& e) { return e.window == window && e.event == event; });
}

std::vector<std::string> PageListeners::windows_listening(std::string_view event) const {
  std::vector<std::string> windows;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
      if (e.event == event) windows.push_back(e.window);
  }
  std::ranges::sort(windows);
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  return windows;
}

void PageListeners::drop_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.window == window; });
}

}  // namespace host
