/*
 * Maps a command name to its handler using a fixed table and runs it. Sync entries run inside the
 * dispatcher call, and Task entries run on a spawned task. Both kinds answer through the message's
 * resolver, never through the return value. The return value only says whether the name belongs to
 * this table.
 */
#include "src/dispatch/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "host/runtime.hpp"
#include "src/commands/commands.hpp"

namespace app {
namespace {

// Sync runs on the caller's thread before `dispatch_command` returns. Task hands the message to
// `host::spawn_task`.
enum class Runs { Sync, Task };

struct Command {
  std::string_view name;
  void (*run)(host::CommandMessage&);
  Runs runs;
};

// Sorted by name length; within one length, in the order they are compared.
constexpr std::array kCommands{
    Command{"app_data_dir", run_app_data_dir, Runs::Sync},
    Command{"save_all_done", run_save_all_done, Runs::Sync},
    Command{"get_server_port", run_get_server_port, Runs::Sync},
    Command{"get_storage_mode", run_get_storage_mode, Runs::Sync},
    Command{"set_storage_mode", run_set_storage_mode, Runs::Sync},
    Command{"migrate_data_dir", run_migrate_data_dir, Runs::Sync},
    Command{"set_window_title", run_set_window_title, Runs::Sync},
    Command{"screen_audio_mix", run_screen_audio_mix, Runs::Task},
    Command{"set_menu_language", run_set_menu_language, Runs::Sync},
    Command{"recording_discard", run_recording_discard, Runs::Task},
    Command{"screen_audio_stop", run_screen_audio_stop, Runs::Sync},
    Command{"audio_output_kind", run_audio_output_kind, Runs::Sync},
    Command{"get_server_access", run_get_server_access, Runs::Sync},
    Command{"recording_is_live", run_recording_is_live, Runs::Sync},
    Command{"recording_set_live", run_recording_set_live, Runs::Sync},
    Command{"screen_audio_start", run_screen_audio_start, Runs::Sync},
    Command{"take_migrate_result", run_take_migrate_result, Runs::Sync},
    Command{"read_clipboard_html", run_read_clipboard_html, Runs::Sync},
    Command{"get_current_data_dir", run_get_current_data_dir, Runs::Sync},
    Command{"discover_lan_servers", run_discover_lan_servers, Runs::Sync},
    Command{"recording_write_meta", run_recording_write_meta, Runs::Sync},
    Command{"open_attachment_file", run_open_attachment_file, Runs::Task},
    Command{"recording_flush_done", run_recording_flush_done, Runs::Sync},
    Command{"read_local_image_file", run_read_local_image_file, Runs::Task},
    Command{"recording_write_chunk", run_recording_write_chunk, Runs::Task},
    Command{"recording_read_session", run_recording_read_session, Runs::Task},
    Command{"recording_list_sessions", run_recording_list_sessions, Runs::Task},
    Command{"screen_audio_permission", run_screen_audio_permission, Runs::Sync},
    Command{"screen_audio_request_permission", run_screen_audio_request_permission, Runs::Sync},
};

// This check is what makes the `partition_point` in `match` valid. A new entry put out of length
// order fails the build.
static_assert(std::is_sorted(kCommands.begin(), kCommands.end(),
                             [](const Command& a, const Command& b) {
                               return a.name.size() < b.name.size();
                             }),
              "the command table is ordered by name length");

const Command* match(std::string_view name) {
  // Equal-length names sit together: one length test, then a byte comparison within the run.
  auto first = std::partition_point(kCommands.begin(), kCommands.end(),
                                    [&](const Command& c) { return c.name.size() < name.size(); });
  for (auto it = first; it != kCommands.end() && it->name.size() == name.size(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

}  // namespace

bool dispatch_command(host::CommandMessage& message) {
  const Command* command = match(message.name);
  // An unknown name leaves the message untouched, so the framework can still answer it.
  if (command == nullptr) return false;
  if (command->runs == Runs::Sync) {
    command->run(message);
    return true;
  }
  // The task owns the whole message; the dispatcher returns before it starts.
  auto owned = std::make_shared<host::CommandMessage>(std::move(message));
  host::spawn_task([owned, run = command->run] { run(*owned); });
  return true;
}

}  // namespace app
