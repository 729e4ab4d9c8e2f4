#pragma once
// What the LAN discovery asks of the platform's mDNS service browser, and the events it relies on.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core {

struct Ipv4Address {
  std::array<std::uint8_t, 4> octets{};
};
struct Ipv6Address {
  std::array<std::uint8_t, 16> octets{};
};
using IpAddress = std::variant<Ipv4Address, Ipv6Address>;

// One TXT property: the key, and the value's bytes when the property has a value at all.
struct TxtProperty {
  std::string key;
  std::optional<std::string> value;
};

// An instance resolved (again): its full name (instance label, service type and domain, as the
// browser writes it), every address the browser knows for it, in no defined order, and its TXT
// properties in their order.
struct ServiceResolved {
  std::string full_name;
  std::vector<IpAddress> addresses;
  std::uint16_t port = 0;
  std::vector<TxtProperty> txt;
};

struct ServiceRemoved {
  std::string service_type;
  std::string full_name;
};

// Search started or stopped, an instance found but not resolved yet: nothing to act on.
struct OtherBrowseEvent {};

using BrowseEvent = std::variant<ServiceResolved, ServiceRemoved, OtherBrowseEvent>;

// The platform's browser runs a thread of its own; the program entry makes it and registers it
// as this type.
class MdnsBrowser {
 public:
  virtual ~MdnsBrowser() = default;
  // Starts browsing one service type, such as "_quorix._tcp.local.".
  virtual std::expected<void, std::string> browse(std::string_view service_type) = 0;
  // Waits for the next event; none once the browser has stopped and its events have ended.
  virtual std::optional<BrowseEvent> next_event() = 0;
};

}  // namespace core
