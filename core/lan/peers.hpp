#pragma once
// Servers of the application found on the local network.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace core {

struct LanPeer {
  std::string name;  // the service's instance name; the key, never sent to the page
  std::string addr;  // one IPv4 address in dotted decimal
  std::uint16_t port = 0;
  std::string server_id;  // TXT property "sid", empty when absent
};

struct LanPeers {
  std::mutex mutex;
  std::vector<LanPeer> peers;
};

}  // namespace core
