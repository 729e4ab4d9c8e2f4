#pragma once
// One connection to the PulseAudio server (or PipeWire's PulseAudio server) on a libpulse
// threaded main loop. Every wait has a deadline: a sound server that hangs never holds the
// caller longer than it asked.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/capture/output_kind.hpp"

namespace platform {

using Deadline = std::chrono::steady_clock::time_point;

enum class PulseFailure {
  TimedOut,  // the server did not answer before the deadline
  Refused,   // no server, or it refused or dropped the connection
};

class PulseConnection {
 public:
  // Connects to the server that PULSE_SERVER, the runtime folder or client.conf name. Never starts
  // a server of its own.
  static std::expected<std::unique_ptr<PulseConnection>, PulseFailure> open(Deadline deadline);
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  pa_context* context() const { return context_; }
  pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop_); }

  // Holds the loop's lock for a scope: needed around every libpulse call outside callbacks.
  class Lock {
   public:
    explicit Lock(const PulseConnection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // Waits until `ready` (checked with the loop locked) holds; false when the deadline came first.
  bool wait_until(const std::function<bool()>& ready, Deadline deadline);

  // Wakes the waiters; callbacks call it on the loop's thread.
  void notify();

  // The server's words for the connection's last error.
  std::string last_error() const;

 private:
  PulseConnection() = default;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;  // guarded by mutex_
};

// The default sink: its name, the monitor that records what it plays, and what kind of device it
// is.
struct DefaultSink {
  std::string name;
  std::string monitor_source;
  core::OutputDevice device;
};

// Reads the default sink. Refused: the server names none or the connection failed.
std::expected<DefaultSink, PulseFailure> query_default_sink(PulseConnection& connection,
                                                            Deadline deadline);

}  // namespace platform
