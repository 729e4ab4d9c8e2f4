#pragma once
// The spans of the system track that the user muted during the recording, and those during which
// the recording was paused: the microphone recorded nothing then, so the mix drops them from the
// system track as well.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/recording/system_track.hpp"
#include "host/command.hpp"

namespace core {

// Seconds on the system track's timeline after the offset has been applied.
using MutedRange = TimeRange;

// The command's `mutedRanges`: none when absent or null, else an array of [start, end] pairs of
// numbers; any other shape is the framework's argument error.
std::expected<std::optional<std::vector<MutedRange>>, std::string> read_muted_ranges(
    const host::CommandMessage& m);

// The command's `pausedRanges`, read the same way.
std::expected<std::optional<std::vector<TimeRange>>, std::string> read_paused_ranges(
    const host::CommandMessage& m);

}  // namespace core
