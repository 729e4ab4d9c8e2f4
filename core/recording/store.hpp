#pragma once
// The recording store: chunks and metadata of each session as files below
// <data dir>/recordings/<session>. Nothing is kept in memory; every call takes the data directory.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/recording/system_track.hpp"
#include "host/json.hpp"

namespace core {

// One session in the listing; the id is the directory's name, not the id the page once gave.
struct SessionSummary {
  std::string session_id;
  std::optional<std::string> note_id;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint64_t> started_at;
  // The session's system track, when its metadata describes one and "system.wav" is there.
  std::optional<SystemTrackMeta> system;
  std::string system_path;  // of "system.wav", as UTF-8 text
};

// Writes chunk `seq` as "<seq>.part", on disk before it answers.
std::expected<void, std::string> write_session_chunk(const std::filesystem::path& data_dir,
                                                     std::string_view session_id, std::uint32_t seq,
                                                     std::span<const std::uint8_t> bytes);

// Replaces "meta.json" in one step through "meta.json.tmp".
std::expected<void, std::string> write_session_meta(
    const std::filesystem::path& data_dir, std::string_view session_id, std::string_view note_id,
    std::uint64_t duration_ms, std::uint64_t started_at,
    const std::optional<SystemTrackMeta>& system = std::nullopt);

// The sessions that hold at least one part file, in listing order; never fails.
std::vector<SessionSummary> list_sessions(const std::filesystem::path& data_dir);

// {"sessionId":..,"noteId":..,"durationMs":..,"startedAt":..} in this order, absent values as null;
// a session with a system track adds "system": {"path", "offsetMs", "mutedRanges", "pausedRanges"}.
host::OrderedJson session_summary_json(const SessionSummary& summary);

// All part files of the session joined in playing order.
std::expected<std::vector<std::uint8_t>, std::string> read_session_audio(
    const std::filesystem::path& data_dir, std::string_view session_id);

// Removes the session's directory; a session that does not exist is not an error.
std::expected<void, std::string> discard_session(const std::filesystem::path& data_dir,
                                                 std::string_view session_id);

}  // namespace core
