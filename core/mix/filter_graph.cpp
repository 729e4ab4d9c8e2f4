#include "core/mix/filter_graph.hpp"

#include <fmt/format.h>

namespace core {
namespace {

// "{seconds}.{millis:03}" by integer arithmetic, so -42 ms reads 0.042 exactly. The magnitude is
// taken in unsigned arithmetic: negating the smallest int64 would overflow.
std::string trim_start_seconds(std::int64_t offset_ms) {
  std::uint64_t ms = offset_ms < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(offset_ms)
                                   : static_cast<std::uint64_t>(offset_ms);
  return fmt::format("{}.{:03}", ms / 1000, ms % 1000);
}

// "between(t,a,b)+..." over the non-empty spans; empty when none is left.
std::string span_terms(std::span<const TimeRange> ranges) {
  std::string terms;
  for (const TimeRange& range : ranges) {
    if (!(range.end > range.start)) continue;  // empty or reversed spans hold nothing
    if (!terms.empty()) terms += "+";
    terms += fmt::format("between(t,{:.3f},{:.3f})", range.start, range.end);
  }
  return terms;
}

}  // namespace

std::string microphone_chain(const std::optional<std::string>& ramp_expr) {
  std::string chain = "aformat=channel_layouts=mono,";
  if (ramp_expr) chain += *ramp_expr + ",";
  chain += "speechnorm=e=12.5:r=0.0001:l=1";
  return chain;
}

SystemFilter system_filter(std::int64_t offset_ms, std::span<const MutedRange> muted,
                           std::span<const TimeRange> paused) {
  SystemFilter out;
  if (offset_ms > 0) {
    out = {fmt::format("[1:a]adelay={}:all=1[s];", offset_ms), "[s]"};
  } else if (offset_ms < 0) {
    out = {
        fmt::format("[1:a]atrim=start={},asetpts=PTS-STARTPTS[s];", trim_start_seconds(offset_ms)),
        "[s]"};
  } else {
    out = {"", "[1:a]"};
  }

  if (std::string terms = span_terms(muted); !terms.empty()) {
    out.filter += fmt::format("{}volume=0:enable='{}'[sm];", out.label, terms);
    out.label = "[sm]";
  }
  // The microphone recorded nothing while paused; its track has no gap there, so the system
  // track loses those spans too and the two stay in step after a pause.
  if (std::string terms = span_terms(paused); !terms.empty()) {
    out.filter += fmt::format("{}aselect='not({})',asetpts=N/SR/TB[sp];", out.label, terms);
    out.label = "[sp]";
  }
  return out;
}

std::string mix_filter_graph(const std::string& mic_chain, bool has_system_track,
                             std::int64_t offset_ms, std::span<const MutedRange> muted,
                             std::span<const TimeRange> paused) {
  if (!has_system_track) return fmt::format("[0:a]{}[a]", mic_chain);
  SystemFilter system = system_filter(offset_ms, muted, paused);
  return fmt::format(
      "[0:a]{}[m];{}[m]{}amix=inputs=2:duration=longest:dropout_transition=0:normalize=0[a]",
      mic_chain, system.filter, system.label);
}

}  // namespace core
