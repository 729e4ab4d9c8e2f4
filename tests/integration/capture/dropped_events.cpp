/*
 * Interposes libpulse's pa_context_set_subscribe_callback for this program. Each context's real
 * callback and userdata are stored in a map under a mutex, and libpulse is handed pass_on instead.
 * pass_on forwards each event to the stored subscriber unless dropping is on, in which case it
 * counts the event and discards it. start, stop, count and reset switch and read that shared state
 * from the tests.
 */
#include "tests/integration/capture/dropped_events.hpp"

#include <dlfcn.h>
#include <pulse/context.h>
#include <pulse/subscribe.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace capturetest::dropped_events {
namespace {

struct Subscriber {
  pa_context_subscribe_cb_t callback;
  void* userdata;
};

std::mutex mutex;
bool dropping = false;                          // guarded by mutex
std::uint64_t dropped = 0;                      // guarded by mutex
std::map<pa_context*, Subscriber> subscribers;  // guarded by mutex

using SetFunction = void (*)(pa_context*, pa_context_subscribe_cb_t, void*);

SetFunction real_set() {
  static const auto set =
      reinterpret_cast<SetFunction>(::dlsym(RTLD_NEXT, "pa_context_set_subscribe_callback"));
  if (set == nullptr) std::abort();
  return set;
}

void pass_on(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void*) {
  Subscriber subscriber{};
  {
    std::lock_guard lock(mutex);
    if (dropping) {
      ++dropped;
      return;
    }
    const auto found = subscribers.find(context);
    if (found == subscribers.end()) return;
    subscriber = found->second;
  }
  // The subscriber is copied and called outside the lock. A callback that registers again would
  // otherwise deadlock on the non-recursive mutex.
  subscriber.callback(context, event, index, subscriber.userdata);
}

}  // namespace

void start() {
  std::lock_guard lock(mutex);
  dropping = true;
}

void stop() {
  std::lock_guard lock(mutex);
  dropping = false;
}

std::uint64_t count() {
  std::lock_guard lock(mutex);
  return dropped;
}

void reset() {
  std::lock_guard lock(mutex);
  // reset also ends dropping, so a test that left it on does not affect the next.
  dropping = false;
  dropped = 0;
}

}  // namespace capturetest::dropped_events

// Calls from this program (the capture's included) come here before libpulse.
extern "C" void pa_context_set_subscribe_callback(pa_context* context,
                                                  pa_context_subscribe_cb_t callback,
                                                  void* userdata) {
  using namespace capturetest::dropped_events;
  {
    std::lock_guard lock(mutex);
    if (callback == nullptr) {
      subscribers.erase(context);
    } else {
      subscribers[context] = Subscriber{callback, userdata};
    }
  }
  // No userdata is passed, because pass_on finds the subscriber by its context. Clearing a
  // callback passes null on to libpulse.
  real_set()(context, callback == nullptr ? nullptr : pass_on, nullptr);
}
