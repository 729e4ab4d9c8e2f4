/*
 * Keeps at most one record per name under a mutex: put erases any match before appending, so an
 * updated peer moves to the end, and list returns a copy.
 */
#include "core/lan/peers.hpp"

#include <utility>

namespace core {

void LanPeers::put(LanPeer peer) {
  std::lock_guard lock(mutex_);
  std::erase_if(peers_, [&](const LanPeer& p) { return p.name == peer.name; });
  peers_.push_back(std::move(peer));
}

void LanPeers::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  std::erase_if(peers_, [&](const LanPeer& p) { return p.name == name; });
}

std::vector<LanPeer> LanPeers::list() const {
  std::lock_guard lock(mutex_);
  return peers_;
}

}  // namespace core
