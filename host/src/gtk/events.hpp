#pragma once
// Application-wide events: native once-listeners and the script that hands an event to a page.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.hpp"
#include "host/json.hpp"

namespace host::gtk {

// Event names are kept to letters, digits and "-/:_", so they read the same in every page.
bool is_valid_event_name(std::string_view name);

// The script that delivers an event to the listeners of a page's bridge object.
std::string page_event_script(std::string_view event, const Json& payload);

class NativeListeners {
 public:
  ListenerId listen_once(std::string event, std::function<void(const Json&)> handler);
  void unlisten(ListenerId id);
  // Takes out the listeners of this event and calls them (main thread). A listener that a handler
  // adds meanwhile waits for the next emission.
  void notify(std::string_view event, const Json& payload);

 private:
  struct Listener {
    ListenerId id;
    std::string event;
    std::function<void(const Json&)> handler;
  };
  std::mutex mutex_;
  std::vector<Listener> listeners_;
  ListenerId next_id_ = 1;
};

}  // namespace host::gtk
