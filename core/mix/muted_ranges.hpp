#pragma once
// The spans of the system track that the user muted during the recording.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "host/command.hpp"

namespace core {

// Seconds on the system track's timeline after the offset has been applied.
struct MutedRange {
  double start = 0.0;
  double end = 0.0;
};

// The command's `mutedRanges`: none when absent or null, else an array of [start, end] pairs of
// numbers; any other shape is the framework's argument error.
std::expected<std::optional<std::vector<MutedRange>>, std::string> read_muted_ranges(
    const host::CommandMessage& m);

}  // namespace core
