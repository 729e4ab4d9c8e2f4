#pragma once
// The command layer: each function reads its command's arguments in the documented order (the
// first missing or ill-typed one rejects the command before the body runs), calls the body and
// answers through the message's resolver.
#include "host/command.hpp"

namespace app {

// data directory, preferences and the local server
void run_app_data_dir(host::CommandMessage& m);
void run_get_server_port(host::CommandMessage& m);
void run_get_server_access(host::CommandMessage& m);
void run_get_storage_mode(host::CommandMessage& m);
void run_set_storage_mode(host::CommandMessage& m);
void run_migrate_data_dir(host::CommandMessage& m);
void run_get_current_data_dir(host::CommandMessage& m);
void run_discover_lan_servers(host::CommandMessage& m);
void run_take_migrate_result(host::CommandMessage& m);

// window, menu and small page services
void run_set_window_title(host::CommandMessage& m);
void run_set_menu_language(host::CommandMessage& m);
void run_read_clipboard_html(host::CommandMessage& m);
void run_read_local_image_file(host::CommandMessage& m);
void run_open_attachment_file(host::CommandMessage& m);

// the pages' answer before the application goes away
void run_save_all_done(host::CommandMessage& m);

// recordings
void run_recording_set_live(host::CommandMessage& m);
void run_recording_flush_done(host::CommandMessage& m);
void run_recording_is_live(host::CommandMessage& m);
void run_recording_write_meta(host::CommandMessage& m);
void run_recording_write_chunk(host::CommandMessage& m);
void run_recording_read_session(host::CommandMessage& m);
void run_recording_list_sessions(host::CommandMessage& m);
void run_recording_discard(host::CommandMessage& m);

// system audio
void run_screen_audio_mix(host::CommandMessage& m);
void run_screen_audio_stop(host::CommandMessage& m);
void run_screen_audio_start(host::CommandMessage& m);
void run_audio_output_kind(host::CommandMessage& m);
void run_screen_audio_permission(host::CommandMessage& m);
void run_screen_audio_request_permission(host::CommandMessage& m);

}  // namespace app
