// Commands of system-audio capture, the output kind and the mix.
#include "core/mix/mix_session.hpp"
#include "core/mix/muted_ranges.hpp"
#include "src/commands/answer.hpp"
#include "src/commands/commands.hpp"

namespace app {

void run_screen_audio_mix(host::CommandMessage& m) {
  auto session_id = host::read_string_arg(m, "sessionId");
  if (rejected(m, session_id)) return;
  auto system_path = host::read_optional_string_arg(m, "systemPath");
  if (rejected(m, system_path)) return;
  auto offset_ms = host::read_i64_arg(m, "offsetMs");
  if (rejected(m, offset_ms)) return;
  auto muted_ranges = core::read_muted_ranges(m);
  if (rejected(m, muted_ranges)) return;
  if (m.app == nullptr) {
    m.resolver.reject(m.name + ": no application handle");
    return;
  }
  answer(m, core::mix_session_audio(*m.app, *session_id, *system_path, *offset_ms, *muted_ranges));
}

void run_screen_audio_stop(host::CommandMessage& m) { answer_not_built(m); }

void run_screen_audio_start(host::CommandMessage& m) {
  auto session_id = host::read_string_arg(m, "sessionId");
  if (rejected(m, session_id)) return;
  answer_not_built(m);
}

void run_audio_output_kind(host::CommandMessage& m) { answer_not_built(m); }

void run_screen_audio_permission(host::CommandMessage& m) {
  auto probe = host::read_optional_bool_arg(m, "probe");
  if (rejected(m, probe)) return;
  answer_not_built(m);
}

void run_screen_audio_request_permission(host::CommandMessage& m) { answer_not_built(m); }

}  // namespace app
