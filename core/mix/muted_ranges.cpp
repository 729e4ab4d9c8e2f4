/*
 * Reads the mutedRanges and pausedRanges arguments through one shared reader. A null value gives
 * no ranges, a parse failure is rewrapped with the key and the command's name, and a parsed array
 * is returned as present.
 */
#include "core/mix/muted_ranges.hpp"

#include <fmt/format.h>

namespace core {
namespace {

std::expected<std::optional<std::vector<TimeRange>>, std::string> read_ranges(
    const host::CommandMessage& m, std::string_view key) {
  auto value = host::read_optional_json_arg(m, key);
  if (!value) return std::unexpected(value.error());
  // Null gives an empty optional, not an error, so the caller treats it as having no ranges.
  if (value->is_null()) return std::optional<std::vector<TimeRange>>{};
  auto ranges = time_ranges_from_json(*value);
  if (!ranges) return std::unexpected(host::invalid_args_text(key, m.name, ranges.error()));
  return std::optional<std::vector<TimeRange>>(std::move(*ranges));
}

}  // namespace

std::expected<std::optional<std::vector<MutedRange>>, std::string> read_muted_ranges(
    const host::CommandMessage& m) {
  return read_ranges(m, "mutedRanges");
}

std::expected<std::optional<std::vector<TimeRange>>, std::string> read_paused_ranges(
    const host::CommandMessage& m) {
  return read_ranges(m, "pausedRanges");
}

}  // namespace core
