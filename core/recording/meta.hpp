#pragma once
// "meta.json" of a session: the note, the length so far and the start of the recording.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

struct StoredMeta {
  std::optional<std::string> note_id;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint64_t> started_at;
};

// Compact JSON with the keys in byte order: {"durationMs":..,"noteId":..,"startedAt":..}.
std::string stored_meta_text(std::string_view note_id, std::uint64_t duration_ms,
                             std::uint64_t started_at);

// Reads one JSON object (or the array [noteId, durationMs, startedAt]) followed only by white
// space. Missing or null members stay absent, unknown members are skipped. A duplicate member, a
// value of the wrong type or any syntax error makes the whole text unreadable: all absent.
StoredMeta read_stored_meta(std::string_view text);

}  // namespace core
