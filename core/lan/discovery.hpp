#pragma once
// The live list of the application's servers on the local network, kept from the browser's
// events for the whole life of the process.
#include <string_view>

#include "core/lan/browser.hpp"
#include "core/lan/peers.hpp"
#include "host/app.hpp"
#include "host/json.hpp"

namespace core {

inline constexpr std::string_view kLanServiceType = "_quorix._tcp.local.";

// Applies one browse event: a resolution with an IPv4 address writes the instance's record at the
// end of the list (replacing an older one), a removal drops it, anything else changes nothing.
void apply_browse_event(LanPeers& peers, const BrowseEvent& event);

// Follows the browser's events until they end; the list keeps what it holds then.
void follow_browse_events(MdnsBrowser& browser, LanPeers& peers);

// The discovery thread's body: browses the application's service type with the platform's
// browser (the registered `MdnsBrowser`) and keeps `LanPeers` current. Ends at once, silently,
// when no browser is registered (the platform could not make one) or it cannot browse.
void discover_lan_peers(host::AppHandle& app);

// Starts `discover_lan_peers` on its own detached thread; a thread that cannot start is fatal.
void start_lan_discovery(host::AppHandle& app);

// The answer of `discover_lan_servers`: one object per record, in list order, with the members
// "addr", "port" and "server_id" (host::Json writes members in key order, which is this order).
host::Json lan_servers_answer(const LanPeers& peers);

}  // namespace core
