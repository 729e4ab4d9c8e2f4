#include "core/mix/muted_ranges.hpp"

#include <fmt/format.h>

namespace core {
namespace {

constexpr std::string_view kKey = "mutedRanges";

}  // namespace

std::expected<std::optional<std::vector<MutedRange>>, std::string> read_muted_ranges(
    const host::CommandMessage& m) {
  auto value = host::read_optional_json_arg(m, kKey);
  if (!value) return std::unexpected(value.error());
  auto reject = [&](std::string detail) {
    return std::unexpected(host::invalid_args_text(kKey, m.name, detail));
  };
  if (value->is_null()) return std::optional<std::vector<MutedRange>>{};
  if (!value->is_array()) {
    return reject(host::invalid_type_text(*value, "null or a sequence of [start, end] pairs"));
  }
  std::vector<MutedRange> ranges;
  ranges.reserve(value->size());
  for (const host::Json& pair : *value) {
    if (!pair.is_array()) return reject(host::invalid_type_text(pair, "a [start, end] pair"));
    if (pair.size() != 2) {
      return reject(fmt::format("invalid length {}, expected a [start, end] pair", pair.size()));
    }
    for (const host::Json& bound : pair) {
      if (!bound.is_number()) return reject(host::invalid_type_text(bound, "f64"));
    }
    ranges.push_back({pair[0].get<double>(), pair[1].get<double>()});
  }
  return std::optional<std::vector<MutedRange>>(std::move(ranges));
}

}  // namespace core
