// Commands of system-audio capture, the output kind and the mix. The capture service, the engine
// on it and the output-kind probe are registered state, made by the program entry.
#include "core/capture/engine.hpp"
#include "core/capture/output_kind.hpp"
#include "core/capture/permission.hpp"
#include "core/data_dir/data_dir.hpp"
#include "core/mix/mix_session.hpp"
#include "core/mix/muted_ranges.hpp"
#include "src/commands/answer.hpp"
#include "src/commands/commands.hpp"

namespace app {

// Reads its arguments in the order session id, optional "systemPath", "offsetMs", muted ranges,
// paused ranges. `offsetMs` is signed, so the system track may be shifted either way.
void run_screen_audio_mix(host::CommandMessage& m) {
  auto session_id = host::read_string_arg(m, "sessionId");
  if (rejected(m, session_id)) return;
  auto system_path = host::read_optional_path_arg(m, "systemPath");
  if (rejected(m, system_path)) return;
  auto offset_ms = host::read_i64_arg(m, "offsetMs");
  if (rejected(m, offset_ms)) return;
  auto muted_ranges = core::read_muted_ranges(m);
  if (rejected(m, muted_ranges)) return;
  auto paused_ranges = core::read_paused_ranges(m);
  if (rejected(m, paused_ranges)) return;
  // The handle test comes after every argument read, so a malformed argument is reported for
  // itself even when there is no application handle.
  if (m.app == nullptr) {
    m.resolver.reject(m.name + ": no application handle");
    return;
  }
  answer(m, core::mix_session_audio(*m.app, *session_id, *system_path, *offset_ms, *muted_ranges,
                                    *paused_ranges));
}

void run_screen_audio_stop(host::CommandMessage& m) {
  auto engine = host::read_state_arg<core::CaptureEngine>(m);
  if (rejected(m, engine)) return;
  // `stop()` gives three outcomes. An error rejects, an empty summary resolves null, and a summary
  // resolves as ordered JSON.
  auto summary = (*engine)->stop();
  if (!summary) {
    m.resolver.reject(std::move(summary.error()));
  } else if (!*summary) {
    m.resolver.resolve(nullptr);
  } else {
    m.resolver.resolve_ordered(core::capture_summary_json(**summary));
  }
}

void run_screen_audio_start(host::CommandMessage& m) {
  auto session_id = host::read_string_arg(m, "sessionId");
  if (rejected(m, session_id)) return;
  auto engine = host::read_state_arg<core::CaptureEngine>(m);
  if (rejected(m, engine)) return;
  // Starting the capture needs both the session id and the current data directory. The engine's
  // result decides the answer.
  answer(m, (*engine)->start(core::effective_data_dir(*m.app), *session_id));
}

void run_audio_output_kind(host::CommandMessage& m) {
  auto probe = host::read_state_arg<core::OutputKindProbe>(m);
  if (rejected(m, probe)) return;
  // Asks the registered probe about the default output and maps what it reports through
  // `core::output_kind`.
  m.resolver.resolve(core::output_kind((*probe)->default_output(core::kOutputKindLimit)));
}

void run_screen_audio_permission(host::CommandMessage& m) {
  // Read only to reject a malformed value: on Linux the check and the probe are one lookup.
  auto probe = host::read_optional_bool_arg(m, "probe");
  if (rejected(m, probe)) return;
  auto service = host::read_state_arg<core::CaptureService>(m);
  if (rejected(m, service)) return;
  // Answers the text "granted" or "denied".
  m.resolver.resolve(core::capture_permitted(**service) ? "granted" : "denied");
}

void run_screen_audio_request_permission(host::CommandMessage& m) {
  auto service = host::read_state_arg<core::CaptureService>(m);
  if (rejected(m, service)) return;
  // Unlike the permission query above, this answers a boolean, computed by the same
  // `capture_permitted` check.
  m.resolver.resolve(core::capture_permitted(**service));
}

}  // namespace app
