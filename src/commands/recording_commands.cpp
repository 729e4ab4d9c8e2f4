// Commands of the recording store and the flush protocol.
#include "core/data_dir/data_dir.hpp"
#include "core/recording/flush.hpp"
#include "core/recording/live.hpp"
#include "core/recording/store.hpp"
#include "src/commands/answer.hpp"
#include "src/commands/commands.hpp"

namespace app {

// The "live" flag is read before the state, so a missing or ill-typed flag is reported first.
void run_recording_set_live(host::CommandMessage& m) {
  auto live = host::read_bool_arg(m, "live");
  if (rejected(m, live)) return;
  auto recording = host::read_state_arg<core::LiveRecording>(m);
  if (rejected(m, recording)) return;
  (*recording)->set_live(*live);
  m.resolver.resolve(nullptr);
}

// One recording runs per application: every page asks here whether one is live.
void run_recording_is_live(host::CommandMessage& m) {
  auto recording = host::read_state_arg<core::LiveRecording>(m);
  if (rejected(m, recording)) return;
  // Answers a plain boolean.
  m.resolver.resolve((*recording)->is_live());
}

void run_recording_flush_done(host::CommandMessage& m) {
  // Takes no arguments and always resolves with null once `recording_flush_done` returns.
  core::recording_flush_done(*m.app);
  m.resolver.resolve(nullptr);
}

void run_recording_write_meta(host::CommandMessage& m) {
  auto session_id = host::read_string_arg(m, "sessionId");
  if (rejected(m, session_id)) return;
  auto note_id = host::read_string_arg(m, "noteId");
  if (rejected(m, note_id)) return;
  auto duration_ms = host::read_u64_arg(m, "durationMs");
  if (rejected(m, duration_ms)) return;
  auto started_at = host::read_u64_arg(m, "startedAt");
  if (rejected(m, started_at)) return;
  // Optional: what a recovery needs to mix the system track (absent or null: none).
  auto system_arg = host::read_optional_json_arg(m, "system");
  if (rejected(m, system_arg)) return;
  std::optional<core::SystemTrackMeta> system;
  if (!system_arg->is_null()) {
    auto track = core::system_track_from_json(*system_arg);
    // A "system" object that is present but malformed rejects the whole call with an invalid-args
    // text for "system", and no metadata is written.
    if (!track) {
      m.resolver.reject(host::invalid_args_text("system", m.name, track.error()));
      return;
    }
    system = std::move(*track);
  }
  // Every recording command looks up the effective data directory on each call, so writes and
  // reads follow whatever directory is current at that moment.
  answer(m, core::write_session_meta(core::effective_data_dir(*m.app), *session_id, *note_id,
                                     *duration_ms, *started_at, system));
}

void run_recording_write_chunk(host::CommandMessage& m) {
  auto session_id = host::read_string_arg(m, "sessionId");
  if (rejected(m, session_id)) return;
  // The sequence number must fit in 32 bits unsigned. A negative or larger value fails the read
  // and rejects the chunk.
  auto seq = host::read_u32_arg(m, "seq");
  if (rejected(m, seq)) return;
  auto bytes = host::read_byte_array_arg(m, "bytes");
  if (rejected(m, bytes)) return;
  answer(m, core::write_session_chunk(core::effective_data_dir(*m.app), *session_id, *seq, *bytes));
}

void run_recording_read_session(host::CommandMessage& m) {
  auto session_id = host::read_string_arg(m, "sessionId");
  if (rejected(m, session_id)) return;
  answer(m, core::read_session_audio(core::effective_data_dir(*m.app), *session_id));
}

void run_recording_list_sessions(host::CommandMessage& m) {
  // Starts as an empty array, so an empty store answers `[]`. The ordered JSON keeps each
  // summary's keys in the order `session_summary_json` writes them.
  host::OrderedJson sessions = host::OrderedJson::array();
  for (const auto& summary : core::list_sessions(core::effective_data_dir(*m.app))) {
    sessions.push_back(core::session_summary_json(summary));
  }
  m.resolver.resolve_ordered(std::move(sessions));
}

void run_recording_discard(host::CommandMessage& m) {
  auto session_id = host::read_string_arg(m, "sessionId");
  if (rejected(m, session_id)) return;
  answer(m, core::discard_session(core::effective_data_dir(*m.app), *session_id));
}

}  // namespace app
