/*
 * Opens a fresh connection, reads the default sink's device description and drops the connection;
 * any time-out or refusal gives nullopt.
 */
#include "platform/linux/pulse_output_kind.hpp"

#include "platform/linux/pulse_connection.hpp"

namespace platform {

std::optional<core::OutputDevice> PulseOutputKindProbe::default_output(
    std::chrono::milliseconds limit) {
  // One deadline covers both the connect and the query.
  const Deadline deadline = std::chrono::steady_clock::now() + limit;
  auto connection = PulseConnection::open(deadline);
  if (!connection) return std::nullopt;
  auto sink = query_default_sink(**connection, deadline);
  if (!sink) return std::nullopt;
  return sink->device;
}

}  // namespace platform
