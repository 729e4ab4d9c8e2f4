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

// Registered state: the live list, in the order the records came. Any thread.
class LanPeers {
 public:
  // Writes the record at the end of the list, replacing an older one of the same name.
  void put(LanPeer peer);
  void remove(const std::string& name);
  std::vector<LanPeer> list() const;

 private:
  mutable std::mutex mutex_;
  std::vector<LanPeer> peers_;
};

}  // namespace core
