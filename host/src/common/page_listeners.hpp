#pragma once
// The listeners that pages register through the framework's event commands: which window listens
// to which event under which handler id. Delivery itself goes to every page (the page's bridge
// picks its handlers); this record tells the framework who wants an event, which matters for the
// events a page can act on, such as a window's close request.
// Thread-safety: every member may be called from any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Sent to a window's page instead of closing it when the page listens to it; the page keeps the
// window open, or destroys it when it is ready.
inline constexpr std::string_view kCloseRequestedEvent = "quorix://close-requested";

class PageListeners {
 public:
  void listen(std::string window, std::string event, std::uint64_t handler);
  // False when that window had no such handler for the event.
  bool unlisten(std::string_view window, std::string_view event, std::uint64_t handler);
  bool listens(std::string_view window, std::string_view event) const;
  // The windows with at least one handler for the event, each once, in byte order.
  std::vector<std::string> windows_listening(std::string_view event) const;
  // The window is gone, or its page was replaced: its handlers went with it.
  void drop_window(std::string_view window);

 private:
  struct Entry {
    std::string window;
    std::string event;
    std::uint64_t handler;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace host
