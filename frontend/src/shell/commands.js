// The names of the shell's commands that the page calls, in one place: the shell's own commands
// and the framework's "plugin:{group}|{command}" ones. Everything that calls the shell names
// a command through this table.
export const COMMANDS = Object.freeze({
  // The local server and the data folder.
  getServerAccess: 'get_server_access',
  getCurrentDataDir: 'get_current_data_dir',
  getStorageMode: 'get_storage_mode',
  takeMigrateResult: 'take_migrate_result',
  migrateDataDir: 'migrate_data_dir',
  discoverLanServers: 'discover_lan_servers',

  // Menus, window titles and the store before the application goes.
  setMenuLanguage: 'set_menu_language',
  setWindowTitle: 'set_window_title',
  saveAllDone: 'save_all_done',

  // The clipboard and images on disk.
  readClipboardRichtext: 'read_clipboard_richtext',
  readClipboardHtml: 'read_clipboard_html',
  readLocalImageFile: 'read_local_image_file',

  // Stored attachments and recordings, opened with the desktop's default application.
  openAttachmentFile: 'open_attachment_file',

  // Meeting recordings: the store, its flush, the computer's sound and the mix.
  recordingWriteChunk: 'recording_write_chunk',
  recordingWriteMeta: 'recording_write_meta',
  recordingSetLive: 'recording_set_live',
  recordingIsLive: 'recording_is_live',
  recordingListSessions: 'recording_list_sessions',
  recordingReadSession: 'recording_read_session',
  recordingDiscard: 'recording_discard',
  recordingFlushDone: 'recording_flush_done',
  audioOutputKind: 'audio_output_kind',
  screenAudioPermission: 'screen_audio_permission',
  screenAudioRequestPermission: 'screen_audio_request_permission',
  screenAudioStart: 'screen_audio_start',
  screenAudioStop: 'screen_audio_stop',
  screenAudioMix: 'screen_audio_mix',

  // The framework's plug-ins and core groups.
  eventListen: 'plugin:event|listen',
  eventUnlisten: 'plugin:event|unlisten',
  windowList: 'plugin:window|get_all_windows',
  windowFocus: 'plugin:window|set_focus',
  windowDestroy: 'plugin:window|destroy',
  windowClose: 'plugin:window|close',
  windowFullscreen: 'plugin:window|set_fullscreen',
  windowAlwaysOnTop: 'plugin:window|set_always_on_top',
  windowOuterPosition: 'plugin:window|outer_position',
  windowOuterSize: 'plugin:window|outer_size',
  windowCurrentMonitor: 'plugin:window|current_monitor',
  webviewWindowCreate: 'plugin:webview|create_webview_window',
  appVersion: 'plugin:app|version',
  shellOpen: 'plugin:shell|open',
  pathResolveDirectory: 'plugin:path|resolve_directory',
  fsMkdir: 'plugin:fs|mkdir',
  fsExists: 'plugin:fs|exists',
  fsWriteFile: 'plugin:fs|write_file',
  dialogOpen: 'plugin:dialog|open',
  notificationGranted: 'plugin:notification|is_permission_granted',
  notificationRequest: 'plugin:notification|request_permission',
  notificationNotify: 'plugin:notification|notify',
});
