#pragma once
// What a session keeps about its system-audio track, so that a recording left behind by a crash
// or a quit is mixed as a stop would have mixed it: the track's offset against the microphone
// and the spans that were muted (the output played through speakers) or paused.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "host/json.hpp"

namespace core {

// Seconds on the system track's timeline after the offset has been applied.
struct TimeRange {
  double start = 0.0;
  double end = 0.0;
};

struct SystemTrackMeta {
  std::int64_t offset_ms = 0;
  std::vector<TimeRange> muted;
  std::vector<TimeRange> paused;
  bool operator==(const SystemTrackMeta&) const = default;
};

inline bool operator==(const TimeRange& a, const TimeRange& b) {
  return a.start == b.start && a.end == b.end;
}

// A JSON array of [start, end] pairs of numbers; otherwise the reason, worded for an argument
// error.
std::expected<std::vector<TimeRange>, std::string> time_ranges_from_json(const host::Json& value);

// {"offsetMs": integer, "mutedRanges": pairs, "pausedRanges": pairs}; either list may be absent or
// null (none). Otherwise the reason, worded for an argument error.
std::expected<SystemTrackMeta, std::string> system_track_from_json(const host::Json& value);

// The same object, members in key byte order.
host::Json system_track_json(const SystemTrackMeta& meta);

}  // namespace core
