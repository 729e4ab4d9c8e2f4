#include "core/recording/store.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "core/recording/meta.hpp"
#include "core/recording/parts.hpp"
#include "core/recording/session_id.hpp"
#include "core/support/durable_file.hpp"
#include "core/support/file_calls.hpp"
#include "core/support/files.hpp"
#include "core/support/os_error.hpp"
#include "core/support/utf8.hpp"

namespace core {
namespace fs = std::filesystem;

namespace {

// Sessions being removed are renamed to "<prefix><name>-XXXXXX"; a session folder's own name
// holds only letters, digits and "_", so the two can never meet.
constexpr std::string_view kDiscardedPrefix = ".discarded-";

std::unexpected<std::string> fail(std::string_view what, const std::string& detail) {
  return std::unexpected(std::string(what) + detail);
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A session folder holds at least one entry with the extension "part" (any stem).
bool holds_a_part(const fs::path& dir) {
  auto names = list_dir_names(dir);
  if (!names) return false;
  for (const std::string& name : *names) {
    if (file_extension(name) == "part") return true;
  }
  return false;
}

// Removes a folder with everything in it. A listing may be removing the same discarded folder at
// the same moment; what matters is that it is gone.
std::expected<void, std::string> remove_tree(const fs::path& dir) {
  std::error_code error;
  for (int attempt = 0; attempt < 3; ++attempt) {
    fs::remove_all(dir, error);
    if (!error) return {};
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(dir, ignored))) return {};
  }
  return std::unexpected(error.message());
}

}  // namespace

std::expected<void, std::string> write_session_chunk(const fs::path& data_dir,
                                                     std::string_view session_id, std::uint32_t seq,
                                                     std::span<const std::uint8_t> bytes) {
  if (!is_valid_session_id(session_id)) return std::unexpected(std::string(kInvalidSessionId));
  const fs::path dir = session_dir(data_dir, session_id);
  if (auto made = create_dirs_durably(dir, data_dir); !made) {
    return fail("write_chunk: create_dir_all failed: ", made.error());
  }
  // A chunk sent again replaces the part whole: an acknowledged part never reads short.
  if (auto written = replace_file_durably(dir / (std::to_string(seq) + ".part"), bytes); !written) {
    return fail("write_chunk: write failed: ", written.error().text);
  }
  return {};
}

std::expected<void, std::string> write_session_meta(const fs::path& data_dir,
                                                    std::string_view session_id,
                                                    std::string_view note_id,
                                                    std::uint64_t duration_ms,
                                                    std::uint64_t started_at,
                                                    const std::optional<SystemTrackMeta>& system) {
  if (!is_valid_session_id(session_id)) return std::unexpected(std::string(kInvalidSessionId));
  const fs::path dir = session_dir(data_dir, session_id);
  if (auto made = create_dirs_durably(dir, data_dir); !made) {
    return fail("write_meta: create_dir_all failed: ", made.error());
  }
  auto written = replace_file_durably(
      dir / "meta.json", as_bytes(stored_meta_text(note_id, duration_ms, started_at, system)));
  if (!written) {
    return fail(written.error().step == ReplaceStep::Write ? "write_meta: write failed: "
                                                           : "write_meta: rename failed: ",
                written.error().text);
  }
  return {};
}

std::vector<SessionSummary> list_sessions(const fs::path& data_dir) {
  const fs::path recordings = data_dir / "recordings";
  std::vector<SessionSummary> sessions;
  auto names = list_dir_names(recordings);
  if (!names) return sessions;
  for (std::string& name : *names) {
    const fs::path dir = recordings / name;
    if (name.starts_with(kDiscardedPrefix)) {
      (void)remove_tree(dir);  // what a killed discard left behind
      continue;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // follows links
    if (!holds_a_part(dir)) continue;
    if (!is_valid_utf8(name)) continue;
    StoredMeta meta;
    if (auto text = read_utf8_file(dir / "meta.json")) meta = read_stored_meta(*text);
    SessionSummary summary{std::move(name),  std::move(meta.note_id),
                           meta.duration_ms, meta.started_at,
                           std::nullopt,     {}};
    // A recovery mixes the system track only when the file it names is there.
    if (struct stat wav{};
        meta.system && ::stat((dir / "system.wav").c_str(), &wav) == 0 && S_ISREG(wav.st_mode)) {
      summary.system = std::move(meta.system);
      summary.system_path = path_display_text(dir / "system.wav");
    }
    sessions.push_back(std::move(summary));
  }
  return sessions;
}

host::OrderedJson session_summary_json(const SessionSummary& summary) {
  auto or_null = [](const auto& value) {
    return value ? host::OrderedJson(*value) : host::OrderedJson(nullptr);
  };
  host::OrderedJson json{{"sessionId", summary.session_id},
                         {"noteId", or_null(summary.note_id)},
                         {"durationMs", or_null(summary.duration_ms)},
                         {"startedAt", or_null(summary.started_at)}};
  if (summary.system) {
    auto pairs = [](const std::vector<TimeRange>& ranges) {
      host::OrderedJson out = host::OrderedJson::array();
      for (const TimeRange& range : ranges)
        out.push_back(host::OrderedJson::array({range.start, range.end}));
      return out;
    };
    json["system"] = host::OrderedJson{{"path", summary.system_path},
                                       {"offsetMs", summary.system->offset_ms},
                                       {"mutedRanges", pairs(summary.system->muted)},
                                       {"pausedRanges", pairs(summary.system->paused)}};
  }
  return json;
}

std::expected<std::vector<std::uint8_t>, std::string> read_session_audio(
    const fs::path& data_dir, std::string_view session_id) {
  if (!is_valid_session_id(session_id)) return std::unexpected(std::string(kInvalidSessionId));
  auto parts = list_session_parts(session_dir(data_dir, session_id));
  if (!parts) return fail("read_session: ", parts.error());
  // One allocation for the whole session: a one-hour recording is some 720 parts.
  std::size_t expected_size = 0;
  for (const fs::path& part : *parts) {
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      expected_size += static_cast<std::size_t>(st.st_size);
    }
  }
  std::vector<std::uint8_t> audio;
  audio.reserve(expected_size);
  for (const fs::path& part : *parts) {
    if (int error = append_file_bytes(part, audio)) {
      return fail("read_session: read part failed: ", os_error_text(error));
    }
  }
  return audio;
}

std::expected<void, std::string> discard_session(const fs::path& data_dir,
                                                 std::string_view session_id) {
  if (!is_valid_session_id(session_id)) return std::unexpected(std::string(kInvalidSessionId));
  const fs::path dir = session_dir(data_dir, session_id);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return {};  // nothing there: already discarded
  // The session leaves the listing in one step, under a name the listing never shows; a discard
  // killed while removing the files leaves no session with holes behind.
  const fs::path recordings = dir.parent_path();
  const fs::path discarded =
      recordings / unique_name(std::string(kDiscardedPrefix) + dir.filename().native() + "-");
  if (file_calls().rename(dir.c_str(), discarded.c_str()) != 0) {
    return fail("discard: remove_dir_all failed: ", os_error_text(errno));
  }
  if (auto flushed = flush_dir(recordings); !flushed) {
    return fail("discard: remove_dir_all failed: ", flushed.error());
  }
  if (auto removed = remove_tree(discarded); !removed) {
    return fail("discard: remove_dir_all failed: ", removed.error());
  }
  return {};
}

}  // namespace core
