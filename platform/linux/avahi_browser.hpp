#pragma once
// The mDNS service browser on avahi-daemon, through avahi-client on an event thread of its own.
// It follows the daemon: one that is not there yet, restarts or goes away is connected to again
// when it comes, and what a gone daemon reported is reported removed at once.
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/lan/browser.hpp"

namespace platform {

class AvahiBrowser final : public core::MdnsBrowser {
 public:
  // `retry_delay`: the wait before connecting again when the system bus could not be reached or
  // the connection failed (a daemon that is merely absent is waited for without polling).
  static std::expected<std::unique_ptr<AvahiBrowser>, std::string> create(
      std::chrono::milliseconds retry_delay = std::chrono::seconds(2));
  ~AvahiBrowser() override;
  AvahiBrowser(const AvahiBrowser&) = delete;
  AvahiBrowser& operator=(const AvahiBrowser&) = delete;

  // Accepts one service type once; fails on a type avahi cannot browse. Browsing begins as soon
  // as a daemon is reachable.
  std::expected<void, std::string> browse(std::string_view service_type) override;
  std::optional<core::BrowseEvent> next_event() override;
  // Ends the events: a waiting and every later next_event gives none. Any thread.
  void stop();

  struct State;

 private:
  explicit AvahiBrowser(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
