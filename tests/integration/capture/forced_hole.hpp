#pragma once
// A hole in a record stream on demand. A real server reports one when it has nothing for a
// stretch of the stream, which no test can bring about; so this test program puts a wrapper in
// front of libpulse's pa_stream_peek that, once armed, hands the stream's next fragments over as
// a hole of their length instead of their data, just as libpulse reports a real hole.
#include <cstdint>

namespace capturetest::forced_hole {

// The next fragments, up to at least `bytes`, become one hole.
void arm(std::uint64_t bytes);

struct Seen {
  std::uint64_t before = 0;  // bytes of data handed over before the hole
  std::uint64_t hole = 0;    // bytes handed over as the hole
  std::uint64_t total = 0;   // bytes handed over in all, data and hole
};
Seen seen();
void reset();

}  // namespace capturetest::forced_hole
