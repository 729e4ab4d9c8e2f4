/*
 * Intercepts `pa_stream_peek` for this test program: each call goes first to the next definition
 * found through `dlsym(RTLD_NEXT)`, and then, while bytes are armed, the returned data pointer is
 * replaced by null so the caller sees a hole of the fragment's length. `arm` sets how many bytes
 * are still wanted, `seen` copies the counts and `reset` clears both; all of them share one mutex
 * with the wrapper.
 */
#include "tests/integration/capture/forced_hole.hpp"

#include <dlfcn.h>
#include <pulse/stream.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace capturetest::forced_hole {
namespace {

std::mutex mutex;
std::uint64_t armed = 0;  // guarded by mutex: hole bytes still wanted
Seen counts;              // guarded by mutex

using PeekFunction = int (*)(pa_stream*, const void**, std::size_t*);

PeekFunction real_peek() {
  // Resolved once on the first call; without the next definition there is nothing to forward to,
  // so the program aborts.
  static const auto peek = reinterpret_cast<PeekFunction>(::dlsym(RTLD_NEXT, "pa_stream_peek"));
  if (peek == nullptr) std::abort();
  return peek;
}

}  // namespace

void arm(std::uint64_t bytes) {
  std::lock_guard lock(mutex);
  armed = bytes;
}

Seen seen() {
  std::lock_guard lock(mutex);
  return counts;
}

void reset() {
  std::lock_guard lock(mutex);
  armed = 0;
  counts = {};
}

}  // namespace capturetest::forced_hole

// Calls from this program (the capture's included) come here before libpulse.
extern "C" int pa_stream_peek(pa_stream* stream, const void** data, std::size_t* length) {
  using namespace capturetest::forced_hole;
  const int result = real_peek()(stream, data, length);
  // Failed peeks and empty fragments pass through untouched and uncounted.
  if (result < 0 || *length == 0) return result;
  std::lock_guard lock(mutex);
  counts.total += *length;
  if (armed > 0 && *data != nullptr) {
    *data = nullptr;
    counts.hole += *length;
    // Clamped so `armed` cannot wrap: with 1000 armed and a 4096-byte fragment, all 4096 become
    // hole and `armed` drops to 0, so the hole can be longer than asked.
    armed -= std::min<std::uint64_t>(armed, *length);
  } else if (counts.hole == 0) {
    counts.before += *length;
  }
  return result;
}
