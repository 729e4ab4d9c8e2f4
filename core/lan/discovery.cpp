/*
 * Turns mDNS browse events into LanPeers records on a detached thread and serves the list to the
 * page as JSON. The thread starts the registered MdnsBrowser on the service type and then applies
 * each event until the browser stops. Resolutions become records keyed by full name, removals
 * delete them, and lan_servers_answer reads a copy of the list at call time.
 */
#include "core/lan/discovery.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/support/thread.hpp"
#include "core/support/utf8.hpp"

namespace core {
namespace {

bool is_sid_key(std::string_view key) {
  constexpr std::string_view sid = "sid";
  // Lowers ASCII letters of the key only, so "SID" and "Sid" match; a key of any other length
  // fails, since equal compares lengths too.
  return std::ranges::equal(key, sid, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// The first "sid" property in any letter case decides; no value or bytes that are not UTF-8
// give no id, yet the server is still listed.
std::string server_id_of(const std::vector<TxtProperty>& txt) {
  auto sid = std::ranges::find_if(txt, [](const TxtProperty& p) { return is_sid_key(p.key); });
  if (sid == txt.end() || !sid->value || !is_valid_utf8(*sid->value)) return {};
  return *sid->value;
}

std::optional<std::string> first_ipv4_text(const std::vector<IpAddress>& addresses) {
  for (const auto& address : addresses) {
    // Takes the first IPv4 address in the browser's order and skips IPv6 entries.
    if (const auto* v4 = std::get_if<Ipv4Address>(&address)) {
      const auto& o = v4->octets;
      return fmt::format("{}.{}.{}.{}", o[0], o[1], o[2], o[3]);
    }
  }
  return std::nullopt;
}

}  // namespace

void apply_browse_event(LanPeers& peers, const BrowseEvent& event) {
  if (const auto* resolved = std::get_if<ServiceResolved>(&event)) {
    // Only IPv4 routes are offered to the page; an IPv6-only resolution leaves an older record.
    auto addr = first_ipv4_text(resolved->addresses);
    if (!addr) return;
    peers.put(LanPeer{resolved->full_name, std::move(*addr), resolved->port,
                      server_id_of(resolved->txt)});
  } else if (const auto* removed = std::get_if<ServiceRemoved>(&event)) {
    peers.remove(removed->full_name);
  }
}

void follow_browse_events(MdnsBrowser& browser, LanPeers& peers) {
  while (auto event = browser.next_event()) apply_browse_event(peers, *event);
}

void discover_lan_peers(host::AppHandle& app) {
  auto* browser = app.state().try_get<MdnsBrowser>();
  if (browser == nullptr) return;
  // A failed browse returns without reading any events, so the list stays empty.
  if (!browser->browse(kLanServiceType)) return;
  follow_browse_events(*browser, app.state<LanPeers>());
}

void start_lan_discovery(host::AppHandle& app) {
  // The lambda captures app by reference, so the handle must outlive the thread.
  spawn_thread([&app] { discover_lan_peers(app); });
}

host::Json lan_servers_answer(const LanPeers& peers) {
  host::Json answer = host::Json::array();
  // list() returns a copy, so its strings can be moved into the JSON.
  for (auto& peer : peers.list()) {
    answer.push_back(host::Json{{"addr", std::move(peer.addr)},
                                {"port", peer.port},
                                {"server_id", std::move(peer.server_id)}});
  }
  return answer;
}

}  // namespace core
