#pragma once
// One compressed audio file from a recording session's microphone parts and, when there is one,
// the system-audio track: probe, intro-ramp lift, alignment, muted spans, mix and AAC encoding.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/mix/muted_ranges.hpp"
#include "host/app.hpp"
#include "host/command.hpp"

namespace core {

// The bytes of the mixed ".m4a", or an error text. Blocks while ffmpeg runs (call it on a worker
// thread). ffmpeg is the file named by QUORIX_FFMPEG_PATH. Every intermediate file lives in the
// temporary mix folder, which is gone when this returns.
std::expected<host::Bytes, std::string> mix_session_audio(
    host::AppHandle& app, const std::string& session_id,
    const std::optional<std::string>& system_path, std::int64_t offset_ms,
    const std::optional<std::vector<MutedRange>>& muted_ranges,
    const std::optional<std::vector<TimeRange>>& paused_ranges = std::nullopt);

}  // namespace core
