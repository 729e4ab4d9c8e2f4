#pragma once
// The threads that watch one launch of the local server: the two output readers and the start-up
// watchdog, and the once-handler of "server-ready".
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/server/start_signal.hpp"
#include "host/app.hpp"

namespace core {

inline constexpr std::chrono::seconds kServerStartDeadline{45};

// The native listener registered once for "server-ready": sends Ready, then gives the sender up.
std::function<void(const host::Json&)> on_server_ready(SignalSender sender);

// Echoes each line as "[quorix-server] {}" and emits "server-ready" with the chosen port for
// every line containing "listening on"; at the end of the output closes the pipe, sends Exited
// and removes the ready listener (`ready_listener`), which has nothing left to wait for.
void read_server_stdout(int fd, std::uint16_t port, host::AppHandle& app, SignalSender sender,
                        host::ListenerId ready_listener);

// Echoes each line as "[quorix-server-err] {}" on standard error; closes the pipe at its end.
void read_server_stderr(int fd);

// Waits for the first signal until the deadline and reports to window "main": an early exit, or
// a time-out followed, perhaps, by a late confirmation.
void watch_server_start(SignalReceiver receiver, host::AppHandle& app,
                        std::chrono::seconds deadline);

}  // namespace core
