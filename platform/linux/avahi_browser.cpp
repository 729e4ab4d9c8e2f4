/*
 * Follows one mDNS service type through avahi-client and turns avahi's callbacks into a queue of
 * core::BrowseEvents. create starts avahi's event thread, browse makes the client on it, a running
 * client starts the service browser, each sighting of an instance gets a resolver, and resolved
 * addresses are gathered per instance into ServiceResolved events. Client or browser failures drop
 * every instance (reporting removals) and a timeout builds a new client. next_event blocks on the
 * queue on the caller's thread until an event comes or stop is called.
 */
#include "platform/linux/avahi_browser.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Interface = std::pair<AvahiIfIndex, AvahiProtocol>;

// Avahi reports an instance once per interface and protocol it was seen on; each has its own
// resolver and gives one address.
struct Sighting {
  // Owned by the sighting; null once it failed or was freed, while a found address stays.
  AvahiServiceResolver* resolver = nullptr;
  std::optional<core::IpAddress> address;
};

// Port and TXT come from the latest resolve of any sighting; addresses are one per sighting.
struct Instance {
  std::map<Interface, Sighting> sightings;
  std::uint16_t port = 0;
  std::vector<core::TxtProperty> txt;
  bool reported = false;  // resolved was reported and no removal since
};

std::string full_name(const char* name, const char* type, const char* domain) {
  char text[AVAHI_DOMAIN_NAME_MAX];
  // On an escaping failure the three parts are simply joined with dots, so the key stays stable.
  if (avahi_service_name_join(text, sizeof text, name, type, domain) < 0) {
    return std::string(name) + "." + type + "." + domain;
  }
  return text;
}

std::optional<core::IpAddress> address_of(const AvahiAddress* address) {
  if (address == nullptr) return std::nullopt;
  if (address->proto == AVAHI_PROTO_INET) {
    core::Ipv4Address v4;
    // Avahi keeps the IPv4 address as a 32-bit value in network byte order; copying its bytes
    // keeps that order.
    std::memcpy(v4.octets.data(), &address->data.ipv4.address, v4.octets.size());
    return v4;
  }
  if (address->proto == AVAHI_PROTO_INET6) {
    core::Ipv6Address v6;
    std::memcpy(v6.octets.data(), address->data.ipv6.address, v6.octets.size());
    return v6;
  }
  return std::nullopt;
}

std::vector<core::TxtProperty> txt_of(AvahiStringList* list) {
  std::vector<core::TxtProperty> txt;
  for (; list != nullptr; list = avahi_string_list_get_next(list)) {
    // Items are counted bytes, not NUL-terminated text.
    const std::string_view item(reinterpret_cast<const char*>(avahi_string_list_get_text(list)),
                                avahi_string_list_get_size(list));
    // Split at the first '=': "a=b=c" gives key "a" and value "b=c", "a=" an empty value, and
    // "flag" a key with no value at all.
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) {
      txt.push_back({std::string(item), std::nullopt});
    } else {
      txt.push_back({std::string(item.substr(0, equals)), std::string(item.substr(equals + 1))});
    }
  }
  return txt;
}

}  // namespace

// Everything but the event queue is touched only on avahi's event thread (or with its lock held).
struct AvahiBrowser::State {
  AvahiThreadedPoll* poll = nullptr;
  std::chrono::milliseconds retry_delay{};
  AvahiClient* client = nullptr;
  AvahiServiceBrowser* browser = nullptr;
  AvahiTimeout* retry = nullptr;
  std::string service_type;  // as asked for
  std::string type, domain;  // what avahi browses: "_quorix._tcp" and "local" (empty: default)
  // Keys are full_name results, the same form found, lost and on_resolve compute.
  std::map<std::string, Instance> instances;  // by full name

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<core::BrowseEvent> events;
  bool stopped = false;

  const AvahiPoll* api() const { return avahi_threaded_poll_get(poll); }

  // After stop nothing more is queued, so forget_all in the destructor pushes no removals; one
  // waiter is woken because events have one reader.
  void push(core::BrowseEvent event) {
    std::lock_guard lock(mutex);
    if (stopped) return;
    events.push_back(std::move(event));
    changed.notify_one();
  }

  void connect() {
    int error = 0;
    // With AVAHI_CLIENT_NO_FAIL a missing daemon still yields a client that waits for it; only a
    // null client (no bus, for instance) falls back to the timed retry.
    client = avahi_client_new(api(), AVAHI_CLIENT_NO_FAIL, &State::on_client, this, &error);
    if (client == nullptr) retry_later();
  }

  // No system bus, or the connection broke: start over with a new client after a while.
  void retry_later() {
    timeval when{};
    // The delay is passed as whole milliseconds.
    avahi_elapse_time(&when, static_cast<unsigned>(retry_delay.count()), 0);
    // One timeout is made and later re-armed, so repeated failures never pile up timers.
    if (retry == nullptr) {
      retry = api()->timeout_new(api(), &when, &State::on_retry, this);
    } else {
      api()->timeout_update(retry, &when);
    }
  }

  void start_browsing(AvahiClient* c) {
    // A repeated RUNNING state keeps the current browser; forget_all clears it so the next RUNNING
    // makes a fresh one.
    if (browser != nullptr) return;
    browser = avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                        domain.empty() ? nullptr : domain.c_str(),
                                        static_cast<AvahiLookupFlags>(0), &State::on_browse, this);
    if (browser == nullptr) retry_later();
  }

  // The daemon is gone (or browsing failed): its instances are reported removed, so the list
  // never keeps servers that nothing watches any more.
  void forget_all() {
    for (auto& [name, instance] : instances) {
      for (auto& [where, sighting] : instance.sightings) {
        // Resolvers are freed before the map is cleared, so none calls back into an erased
        // instance.
        if (sighting.resolver != nullptr) avahi_service_resolver_free(sighting.resolver);
      }
      // Instances never reported resolved vanish silently.
      if (instance.reported) push(core::ServiceRemoved{service_type, name});
    }
    instances.clear();
    if (browser != nullptr) avahi_service_browser_free(browser);
    browser = nullptr;
  }

  void report_resolved(const std::string& name, Instance& instance) {
    core::ServiceResolved resolved{name, {}, instance.port, instance.txt};
    for (const auto& [where, sighting] : instance.sightings) {
      if (sighting.address) resolved.addresses.push_back(*sighting.address);
    }
    // An instance with no address yet stays unreported, and `reported` keeps its earlier value.
    if (resolved.addresses.empty()) return;
    instance.reported = true;
    push(std::move(resolved));
  }

  void found(AvahiServiceBrowser* b, Interface where, const char* name, const char* type_name,
             const char* domain_name) {
    const std::string key = full_name(name, type_name, domain_name);
    // operator[] creates the instance and the sighting on first sight.
    Sighting& sighting = instances[key].sightings[where];
    // A repeated NEW for the same interface and protocol keeps the running resolver; one whose
    // resolver failed gets a new one.
    if (sighting.resolver == nullptr) {
      // The address is looked up over the protocol the instance was seen on.
      sighting.resolver = avahi_service_resolver_new(
          avahi_service_browser_get_client(b), where.first, where.second, name, type_name,
          domain_name, where.second, static_cast<AvahiLookupFlags>(0), &State::on_resolve, this);
    }
    // A sighting is only announced vaguely; ServiceResolved waits for an address from on_resolve.
    push(core::OtherBrowseEvent{});
  }

  void lost(Interface where, const std::string& name) {
    auto it = instances.find(name);
    // A removal of an instance never seen is ignored.
    if (it == instances.end()) return;
    Instance& instance = it->second;
    if (auto s = instance.sightings.find(where); s != instance.sightings.end()) {
      if (s->second.resolver != nullptr) avahi_service_resolver_free(s->second.resolver);
      instance.sightings.erase(s);
    }
    // Seen elsewhere still: the record is written again from the addresses that remain.
    if (instance.reported) push(core::ServiceRemoved{service_type, name});
    instance.reported = false;
    // Seen on eth0 over IPv4 and IPv6 and losing IPv6 gives ServiceRemoved, then ServiceResolved
    // with the IPv4 address only.
    if (instance.sightings.empty()) {
      instances.erase(it);
    } else {
      report_resolved(name, instance);
    }
  }

  // Runs on the event thread, also from inside avahi_client_new during connect.
  static void on_client(AvahiClient* c, AvahiClientState client_state, void* data) {
    auto* self = static_cast<State*>(data);
    switch (client_state) {
      case AVAHI_CLIENT_S_RUNNING:
        self->start_browsing(c);
        break;
      case AVAHI_CLIENT_CONNECTING:  // no daemon (yet): avahi-client waits for one to appear
        self->forget_all();
        break;
      case AVAHI_CLIENT_FAILURE:  // the bus itself is gone; a client cannot be freed in here
        self->forget_all();
        self->retry_later();
        break;
      default:
        break;
    }
  }

  static void on_retry(AvahiTimeout* timeout, void* data) {
    auto* self = static_cast<State*>(data);
    // A null time disarms the timeout so it fires once per arming.
    self->api()->timeout_update(timeout, nullptr);
    self->forget_all();
    // The failed client can be freed here because this callback is not its own.
    if (self->client != nullptr) avahi_client_free(self->client);
    self->client = nullptr;
    self->connect();
  }

  static void on_browse(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type_name,
                        const char* domain_name, AvahiLookupResultFlags, void* data) {
    auto* self = static_cast<State*>(data);
    switch (event) {
      case AVAHI_BROWSER_NEW:
        self->found(b, {interface, protocol}, name, type_name, domain_name);
        break;
      case AVAHI_BROWSER_REMOVE:
        self->lost({interface, protocol}, full_name(name, type_name, domain_name));
        break;
      case AVAHI_BROWSER_FAILURE:
        self->forget_all();
        self->retry_later();
        break;
      default:
        // Every other browser event (such as the end of the cache) is still passed on as an
        // unspecific event.
        self->push(core::OtherBrowseEvent{});
        break;
    }
  }

  static void on_resolve(AvahiServiceResolver* r, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiResolverEvent event, const char* name, const char* type_name,
                         const char* domain_name, const char*, const AvahiAddress* address,
                         std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                         void* data) {
    auto* self = static_cast<State*>(data);
    const std::string key = full_name(name, type_name, domain_name);
    auto it = self->instances.find(key);
    if (it == self->instances.end()) return;
    auto s = it->second.sightings.find({interface, protocol});
    // Late results from a resolver that was freed or replaced, or of an instance already gone, are
    // dropped.
    if (s == it->second.sightings.end() || s->second.resolver != r) return;
    if (event == AVAHI_RESOLVER_FOUND) {
      // The resolver stays: it reports again when the address, port or TXT change.
      s->second.address = address_of(address);
      it->second.port = port;
      it->second.txt = txt_of(txt);
      self->report_resolved(key, it->second);
    } else {
      // On failure the sighting stays with its last address; a later NEW for it starts a new
      // resolver.
      avahi_service_resolver_free(r);
      s->second.resolver = nullptr;
    }
  }
};

AvahiBrowser::AvahiBrowser(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::expected<std::unique_ptr<AvahiBrowser>, std::string> AvahiBrowser::create(
    std::chrono::milliseconds retry_delay) {
  auto state = std::make_unique<State>();
  state->retry_delay = retry_delay;
  state->poll = avahi_threaded_poll_new();
  if (state->poll == nullptr) return std::unexpected("cannot create avahi's event loop");
  // The event thread runs from here on, with no client yet; browse creates one under the poll
  // lock.
  if (avahi_threaded_poll_start(state->poll) < 0) {
    avahi_threaded_poll_free(state->poll);
    return std::unexpected("cannot start avahi's event thread");
  }
  return std::unique_ptr<AvahiBrowser>(new AvahiBrowser(std::move(state)));
}

AvahiBrowser::~AvahiBrowser() {
  // Waiters are released first; stopping the event thread means no callback runs during the
  // teardown below.
  stop();
  avahi_threaded_poll_stop(state_->poll);
  state_->forget_all();
  if (state_->client != nullptr) avahi_client_free(state_->client);
  avahi_threaded_poll_free(state_->poll);  // frees the retry timeout too
}

std::expected<void, std::string> AvahiBrowser::browse(std::string_view service_type) {
  // "_quorix._tcp.local." is the type "_quorix._tcp" in the domain "local".
  std::string_view rest = service_type;
  // "_quorix._tcp.local." loses its dot, splits after the second '.' (index 12) into
  // "_quorix._tcp" and "local"; "_quorix._tcp" alone gets an empty domain, browsed as avahi's
  // default.
  if (rest.ends_with('.')) rest.remove_suffix(1);
  const auto first_dot = rest.find('.');
  const auto second_dot =
      first_dot == std::string_view::npos ? first_dot : rest.find('.', first_dot + 1);
  const std::string type(rest.substr(0, second_dot));
  const std::string domain(second_dot == std::string_view::npos ? "" : rest.substr(second_dot + 1));
  if (!avahi_is_valid_service_type_strict(type.c_str()) ||
      (!domain.empty() && !avahi_is_valid_domain_name(domain.c_str()))) {
    return std::unexpected("not a service type avahi can browse: " + std::string(service_type));
  }

  avahi_threaded_poll_lock(state_->poll);
  // A type that passed the checks is never empty, so a stored type means browse already succeeded
  // once; a second call fails even for the same type.
  const bool started = !state_->service_type.empty();
  if (!started) {
    state_->service_type = service_type;
    state_->type = type;
    state_->domain = domain;
    state_->connect();
  }
  avahi_threaded_poll_unlock(state_->poll);
  if (started) return std::unexpected("already browsing");
  return {};
}

std::optional<core::BrowseEvent> AvahiBrowser::next_event() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->stopped || !state_->events.empty(); });
  // Once stopped, queued events are no longer handed out.
  if (state_->stopped) return std::nullopt;
  auto event = std::move(state_->events.front());
  state_->events.pop_front();
  return event;
}

void AvahiBrowser::stop() {
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
  state_->changed.notify_all();
}

}  // namespace platform
