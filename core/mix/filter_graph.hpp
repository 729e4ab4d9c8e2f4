#pragma once
// The ffmpeg filter texts of the mix: the microphone chain and the whole graph.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/mix/muted_ranges.hpp"

namespace core {

// Mono, the optional intro-ramp volume filter, then the speech normaliser.
std::string microphone_chain(const std::optional<std::string>& ramp_expr);

// The system track's filter (offset, then muted ranges silenced, then paused ranges cut out) and
// the label the mix takes it under.
struct SystemFilter {
  std::string filter;
  std::string label;
};
SystemFilter system_filter(std::int64_t offset_ms, std::span<const MutedRange> muted,
                           std::span<const TimeRange> paused = {});

// "-filter_complex" text; input 0 is the microphone, input 1 the system track when there is one.
// Its output is labelled [a].
std::string mix_filter_graph(const std::string& mic_chain, bool has_system_track,
                             std::int64_t offset_ms, std::span<const MutedRange> muted,
                             std::span<const TimeRange> paused = {});

}  // namespace core
