/*
 * Writes and reads a session's meta.json. Writing builds an object with fixed keys plus an
 * optional system track. Reading parses with a callback that flags repeated known keys, then
 * accepts an object or a three-element array. It maps the fields through read_text and read_count,
 * where one wrong type empties the whole result.
 */
#include "core/recording/meta.hpp"

#include <array>
#include <expected>

#include "host/json.hpp"

namespace core {
namespace {

using host::Json;

// Order matters: the array form and read_stored_meta take these by position 0 to 2.
constexpr std::array<std::string_view, 3> kKeys{"noteId", "durationMs", "startedAt"};

struct Unreadable {};

// The error is a present non-string; nullopt means missing or null.
std::expected<std::optional<std::string>, Unreadable> read_text(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) return std::unexpected(Unreadable{});
  return value->get<std::string>();
}

std::expected<std::optional<std::uint64_t>, Unreadable> read_count(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  // For example 42 reads as 42, while -5 is rejected below.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // "-0" parses as a signed zero; every other signed value is negative.
  if (value->is_number_integer() && value->get<std::int64_t>() == 0) return std::uint64_t{0};
  return std::unexpected(Unreadable{});
}

std::expected<StoredMeta, Unreadable> read_fields(const Json* note, const Json* duration,
                                                  const Json* started) {
  auto note_id = read_text(note);
  auto duration_ms = read_count(duration);
  auto started_at = read_count(started);
  // All three are read before checking, and one bad field fails them all.
  if (!note_id || !duration_ms || !started_at) return std::unexpected(Unreadable{});
  return StoredMeta{std::move(*note_id), *duration_ms, *started_at, std::nullopt};
}

// Gives null for a missing key, so the readers treat it like an absent member.
const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string stored_meta_text(std::string_view note_id, std::uint64_t duration_ms,
                             std::uint64_t started_at,
                             const std::optional<SystemTrackMeta>& system) {
  // host::Json keeps object members in key byte order, which is the order the file wants.
  Json meta{{"durationMs", duration_ms}, {"noteId", note_id}, {"startedAt", started_at}};
  if (system) meta["system"] = system_track_json(*system);
  // Compact dump; invalid UTF-8 in the note id is replaced instead of throwing.
  return meta.dump(-1, ' ', false, Json::error_handler_t::replace);
}

StoredMeta read_stored_meta(std::string_view text) {
  // The JSON reader would skip a byte-order mark; the file must begin with the JSON itself.
  if (text.starts_with("\xEF\xBB\xBF")) return {};

  // The reader keeps the last of two equal keys; a known member given twice must fail instead.
  bool duplicate = false;
  std::array<bool, kKeys.size()> seen{};
  auto watch_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Only keys of the top-level object count; a "noteId" nested inside "system" is ignored.
    if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (key == kKeys[i]) {
          duplicate = duplicate || seen[i];
          seen[i] = true;
        }
      }
    }
    // Returning true keeps every value, so parsing goes on after a duplicate and the flag decides
    // afterward.
    return true;
  };
  // Non-throwing parse: a syntax error yields a discarded value instead of an exception.
  const Json json = Json::parse(text, watch_keys, false);
  if (json.is_discarded() || duplicate) return {};

  std::expected<StoredMeta, Unreadable> meta = std::unexpected(Unreadable{});
  if (json.is_object()) {
    meta = read_fields(member(json, kKeys[0]), member(json, kKeys[1]), member(json, kKeys[2]));
    // A system member that does not convert is dropped, leaving the other fields as read.
    if (const Json* system = member(json, "system"); meta && system != nullptr) {
      if (auto track = system_track_from_json(*system)) meta->system = std::move(*track);
    }
  } else if (json.is_array() && json.size() == 3) {
    meta = read_fields(&json[0], &json[1], &json[2]);
  }
  // Every unreadable case ends as the all-absent StoredMeta.
  return meta ? std::move(*meta) : StoredMeta{};
}

}  // namespace core
