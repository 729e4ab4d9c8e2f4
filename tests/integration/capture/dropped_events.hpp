#pragma once
// A server that changes its outputs without telling its clients. PipeWire's PulseAudio server at
// times makes a sink that has just come the default without any event; no test can make it do so
// on demand, so this test program puts a wrapper in front of libpulse's
// pa_context_set_subscribe_callback that, while dropping, keeps the server's events from the
// callbacks of this program's connections (the capture's included).
#include <cstdint>

namespace capturetest::dropped_events {

void start();
void stop();
// The events kept from the callbacks since the last reset.
std::uint64_t count();
void reset();

}  // namespace capturetest::dropped_events
