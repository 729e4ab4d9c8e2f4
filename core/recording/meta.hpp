#pragma once
// "meta.json" of a session: the note, the length so far and the start of the recording, and for
// a recording with the computer's sound what a recovery needs to mix it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/recording/system_track.hpp"

namespace core {

struct StoredMeta {
  std::optional<std::string> note_id;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint64_t> started_at;
  std::optional<SystemTrackMeta> system;
};

// Compact JSON with the keys in byte order: {"durationMs":..,"noteId":..,"startedAt":..}, then
// "system" when the recording has a system track.
std::string stored_meta_text(std::string_view note_id, std::uint64_t duration_ms,
                             std::uint64_t started_at,
                             const std::optional<SystemTrackMeta>& system = std::nullopt);

// Reads one JSON object (or the array [noteId, durationMs, startedAt]) followed only by white
// space. Missing or null members stay absent, unknown members are skipped. A duplicate member, a
// value of the wrong type or any syntax error makes the whole text unreadable: all absent. A
// "system" member of another shape is skipped like an unknown one.
StoredMeta read_stored_meta(std::string_view text);

}  // namespace core
