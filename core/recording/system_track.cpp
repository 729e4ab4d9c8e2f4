/*
 * Converts a session's system-track metadata between JSON and SystemTrackMeta.
 * system_track_from_json checks that the value is an object and reads offsetMs. It then passes
 * each range list to optional_ranges, which calls time_ranges_from_json and puts the key in front
 * of any error. system_track_json writes the same three members back in a shape the reader
 * accepts. Every failure comes back as text in the unexpected branch.
 */
#include "core/recording/system_track.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "host/command.hpp"

namespace core {
namespace {

std::expected<std::vector<TimeRange>, std::string> optional_ranges(const host::Json& object,
                                                                   std::string_view key) {
  auto it = object.find(key);
  // A missing key and an explicit null both give an empty list, so only a present, non-null value
  // is checked.
  if (it == object.end() || it->is_null()) return std::vector<TimeRange>{};
  auto ranges = time_ranges_from_json(*it);
  if (!ranges) return std::unexpected(fmt::format("`{}`: {}", key, ranges.error()));
  return ranges;
}

host::Json ranges_json(const std::vector<TimeRange>& ranges) {
  host::Json pairs = host::Json::array();
  // Each range becomes a two-element array [start, end], the exact shape time_ranges_from_json
  // reads back.
  for (const TimeRange& range : ranges)
    pairs.push_back(host::Json::array({range.start, range.end}));
  return pairs;
}

}  // namespace

std::expected<std::vector<TimeRange>, std::string> time_ranges_from_json(const host::Json& value) {
  if (!value.is_array()) {
    return std::unexpected(
        host::invalid_type_text(value, "null or a sequence of [start, end] pairs"));
  }
  std::vector<TimeRange> ranges;
  ranges.reserve(value.size());
  for (const host::Json& pair : value) {
    if (!pair.is_array()) {
      return std::unexpected(host::invalid_type_text(pair, "a [start, end] pair"));
    }
    if (pair.size() != 2) {
      return std::unexpected(
          fmt::format("invalid length {}, expected a [start, end] pair", pair.size()));
    }
    // Both bounds are checked before either is read, so get<double> only sees numbers; integer
    // bounds pass and are read as doubles.
    for (const host::Json& bound : pair) {
      if (!bound.is_number()) return std::unexpected(host::invalid_type_text(bound, "f64"));
    }
    ranges.push_back({pair[0].get<double>(), pair[1].get<double>()});
  }
  return ranges;
}

std::expected<SystemTrackMeta, std::string> system_track_from_json(const host::Json& value) {
  if (!value.is_object()) {
    return std::unexpected(host::invalid_type_text(value, "null or an object with `offsetMs`"));
  }
  auto offset = value.find("offsetMs");
  if (offset == value.end() || !offset->is_number_integer()) {
    return std::unexpected("`offsetMs` must be an integer");
  }
  // is_number_integer also holds for unsigned values, so an unsigned value above INT64_MAX, which
  // offset_ms cannot hold, is turned away here; negative offsets pass.
  if (offset->is_number_unsigned() &&
      offset->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return std::unexpected("`offsetMs` is out of range");
  }
  auto muted = optional_ranges(value, "mutedRanges");
  if (!muted) return std::unexpected(muted.error());
  auto paused = optional_ranges(value, "pausedRanges");
  if (!paused) return std::unexpected(paused.error());
  // The ranges are kept in the order the JSON lists them.
  return SystemTrackMeta{offset->get<std::int64_t>(), std::move(*muted), std::move(*paused)};
}

host::Json system_track_json(const SystemTrackMeta& meta) {
  return host::Json{{"mutedRanges", ranges_json(meta.muted)},
                    {"offsetMs", meta.offset_ms},
                    {"pausedRanges", ranges_json(meta.paused)}};
}

}  // namespace core
