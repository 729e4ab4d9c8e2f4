/*
 * Checks event names, builds the script that hands an event to a page, and keeps native one-shot
 * listeners. The listeners list is shared under a mutex. notify removes the due listeners under
 * the lock and calls them after releasing it.
 */
#include "events.hpp"

#include <algorithm>

#include "json_text.hpp"

namespace host::gtk {

bool is_valid_event_name(std::string_view name) {
  // An empty name is rejected, and only ASCII letters and digits count.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

std::string page_event_script(std::string_view event, const Json& payload) {
  // JSON text is a JavaScript expression, so both values go in as literals.
  return "window.__QUORIX_IPC__&&window.__QUORIX_IPC__._dispatch(" + json_text(Json(event)) + "," +
         json_text(payload) + ")";
}

ListenerId NativeListeners::listen_once(std::string event,
                                        std::function<void(const Json&)> handler) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and only grow.
  ListenerId id = next_id_++;
  listeners_.push_back({id, std::move(event), std::move(handler)});
  return id;
}

void NativeListeners::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void NativeListeners::notify(std::string_view event, const Json& payload) {
  std::vector<Listener> due;
  {
    std::lock_guard lock(mutex_);
    // The partition is stable, so the remaining listeners and the due ones both keep their order.
    // The due listeners are called in the order they were added, each once.
    auto first = std::stable_partition(listeners_.begin(), listeners_.end(),
                                       [&](const Listener& l) { return l.event != event; });
    std::move(first, listeners_.end(), std::back_inserter(due));
    listeners_.erase(first, listeners_.end());
  }
  // Called outside the lock: a handler may listen or unlisten.
  for (Listener& l : due) l.handler(payload);
}

}  // namespace host::gtk
