#pragma once
// The framework's core commands and the plug-in commands, called by the page as
// "plugin:{group}|{command}". Each passes the permission check of the capability first (see
// host/capability.hpp); a granted key without a row answers why it has none.
//
// A group is a span of rows; adding a command is one row, adding a group one file and one entry in
// the framework's list of groups. The check never changes for that.
//
// Argument shapes (JSON object members unless said otherwise) and answers:
//
// fs: every path is an absolute path text, taken literally: no "~", no "file:" URL, no percent
//   decoding. It is normalised ("." and ".." removed) and its symbolic links are resolved for the
//   part that exists; the result must match the fs scope ($APPLOCALDATA/recordings/**, $DOWNLOAD,
//   $DOWNLOAD/**), else "{command}: the path {path} is outside the allowed folders". Paths with a
//   NUL byte or longer than 4095 bytes are refused. The operation then reaches the file through
//   folder descriptors opened without following links, so a link swapped in after the check
//   fails the call instead of leading elsewhere. remove and rename act on a link itself. A file
//   with more than one name (hard links) is not written: "{path}: the file has other names (hard
//   links); it is not written".
//   read_file        {path}                          -> raw bytes (an ArrayBuffer in the page)
//   read_text_file   {path}                          -> text (invalid UTF-8 becomes U+FFFD)
//   read_dir         {path}                          -> [{name, isDirectory, isFile, isSymlink}]
//                                                       sorted by name
//   exists           {path}                          -> true or false
//   mkdir            {path, recursive?: bool}        -> null; recursive creates only folders that
//                                                       are themselves inside the scope
//   write_file       raw bytes: a JSON header {path, append?: bool}, one 0 byte, then the
//                    file's contents                 -> null
//   write_text_file  {path, contents: text, append?: bool} -> null
//   remove           {path, recursive?: bool}        -> null
//   rename           {oldPath, newPath}              -> null
//   copy_file        {fromPath, toPath}              -> null
//   truncate         {path, len?: unsigned}          -> null (len 0 when absent)
//   open             {path, options?: {read?, write?, append?, truncate?, create?, createNew?}}
//                    -> the open file's resource id; reading alone without options
//   create           {path} -> resource id of the file, created or emptied, open for writing
//   write            raw bytes: a JSON header {rid}, one 0 byte, the bytes -> number written
//   ftruncate        {rid, len?: unsigned}           -> null
//   read_text_file_lines {path}                      -> resource id of a line reader
//   read_text_file_lines_next {rid}                  -> the next line (no "\n" or "\r\n"), null
//                                                       at the end
//
// resources: close {rid} -> null. Every resource (open file, line reader, image, menu) belongs to
//   the window whose page made it; only that page reaches it, and it is freed when the page goes.
//
// path: pure text operations on "/"-separated paths, except resolve_directory.
//   basename {path, ext?: text} -> text; dirname {path} -> text; extname {path} -> text (without
//   the dot); is_absolute {path} -> bool; join {paths: [text]} -> text; normalize {path} -> text;
//   resolve {paths: [text]} -> absolute normalised text (relative to the process's folder);
//   resolve_directory {directory, path?} -> the folder's absolute path (joined with path), where
//   directory is one of "home", "download", "appData", "appLocalData", "resource", "temp".
//
// shell: open {path: text, with?: null} -> null. The text must be an http, https or mailto URL
//   (scheme in any case, nothing before it) allowed by the link scope of the grant; it goes to the
//   desktop's default handler for its scheme.
// app: version, name, identifier {} -> text, from the application's build-time identity;
//   host_version -> the framework's version; supports_multiple_windows -> true; bundle_type ->
//   "deb" when the Debian package installed the executable, "appimage" inside an AppImage, else
//   null. register_listener {event, handler} -> handler, remove_listener {event, handler} -> null:
//   the application sends no events of its own on Linux, so such a listener is never called.
//
// event: emit {event, payload?} -> null: every window's page and the native listeners. The page
//   bridge's own emit is this command, under the same grant.
//   emit_to {target: label or {label}, event, payload?} -> null: that window's page only.
//   listen {event, handler} -> handler: the page registers the id its bridge gave the handler
//   (ipc.listen); unlisten {event, eventId} -> null. Event names use letters, digits and "-/:_".
//   A page that listens to "quorix://close-requested" handles its window's close requests: the
//   framework keeps the window open (after the run-event hook let the close pass), sends the
//   event {label} to that page, and the page destroys the window when it is ready.
//
// window: each command acts on the window named by `label`, or on the calling window.
//   create {options} -> null, as webview create_webview_window.
//   close (a close request the run-event hook and the page may hold), destroy, set_focus,
//   internal_toggle_maximize, set_fullscreen {value}, set_always_on_top {value} (X11 window
//   managers only) -> null; get_all_windows -> [label] in byte order; title -> text;
//   is_fullscreen, is_maximized, is_focused, is_decorated, is_resizable, is_visible, is_closable,
//   is_enabled, is_always_on_top -> bool; scale_factor -> number. In physical pixels:
//   inner_size -> {width, height} of the page; inner_position, outer_position -> {x, y} of the
//   window without and with the window manager's frame; outer_size -> {width, height} with it;
//   cursor_position -> {x, y} on the screen. is_minimized, is_minimizable, is_maximizable -> bool
//   as the window manager has them. Monitors {name, position, size, workArea: {position, size},
//   scaleFactor}: current_monitor -> monitor or null, available_monitors -> [monitor],
//   primary_monitor -> monitor or null, monitor_from_point {x, y} -> monitor or null. What
//   Wayland keeps from its clients (positions, frame, pointer, window-manager states, a primary
//   monitor) and what concerns other systems (activity_name, scene_identifier) answers
//   "{key}: not available on Linux: why". theme -> "dark" or "light": the desktop's colour
//   scheme (settings portal), else GTK's settings.
//
// webview: create_webview_window {options: {label, url?, title?, width?, height?, resizable?,
//   center?, alwaysOnTop?, dragDropEnabled?, visible?, icon?}} -> null. The url is an asset path
//   with its query and hash ("index.html?popout=1#/meeting/n1"); other sites are refused. A label
//   that is taken answers "... a window labelled `{label}` already exists"; `icon` (an image id)
//   gives the window its own icon. webview_close {label?} -> null (the window's close request);
//   get_all_webviews -> [{label, windowLabel}]; webview_position -> {x, y} of the page in its
//   window, webview_size -> {width, height}, in physical pixels; internal_toggle_devtools -> null:
//   opens or closes the web inspector, in debug builds only.
//
// image: new {rgba: [byte], width, height}, from_bytes {bytes: [byte]} (or the bytes as a raw
//   body), from_path {path} -> the image's resource id. PNG, JPEG and ICO are read; other bytes
//   are refused before a decoder sees them. rgba {rid} -> raw bytes; size {rid} -> {width, height}.
//
// menu: every menu, submenu and item is a resource; an item is named in lists as [rid, id, kind]
//   with kind "Menu", "Submenu", "MenuItem", "Check", "Icon" or "Predefined".
//   new {kind, options?: {id?, text?, enabled?, checked?, accelerator?, icon?: image id,
//   item?: "Separator"|"Undo"|"Redo"|"Cut"|"Copy"|"Paste"|"SelectAll"|"CloseWindow"|"Minimize"|
//   "Maximize"|"Fullscreen"|"Quit"|"About", items?: [rid or {kind, ...options}]}} -> [rid, id]
//   (the macOS application menu's Hide, HideOthers, ShowAll, Services and BringAllToFront answer
//   "not available on Linux"); create_default -> [rid, id]
//   of File, Edit and Window submenus with the standard items. On {rid, ...}: append, prepend
//   {items}, insert {items, position}, remove {item: rid} -> null; remove_at {position} -> the
//   item or null; items -> [item]; get {id} -> the item with that id at any depth, or null;
//   text, is_enabled, is_checked -> value; set_text {text}, set_enabled {enabled}, set_checked
//   {checked}, set_accelerator {accelerator: text or null}, set_icon {icon: image id or null}
//   -> null; popup {window?, at?: {x, y} in the page's pixels} -> null: a context menu at the
//   point or the pointer; set_as_app_menu, set_as_window_menu {window?} -> the menu replaced, as
//   [rid, id], or null. A menu set as the application menu stands in for the default one until
//   its page goes. Choosing an item sends "quorix://menu-event" with the item's id to the page
//   that made it. The macOS-only calls answer "{key}: not available on Linux: why".
//
// notification: permission_state, request_permission -> "granted" when a notification service
//   is on the session bus (or can be started by it), else "denied"; is_permission_granted -> bool;
//   check_permissions -> {display: that state}. notify, show {options: {title, body?, icon?, id?,
//   actionTypeId?}} -> null once the service took it; batch {notifications: [options]} -> null.
//   get_active -> [{id, title, body}] shown and not yet closed; cancel, remove_active
//   {notifications: [id or {id}]} -> null: closes them; get_pending -> [] (the desktop keeps no
//   schedule). register_action_types {types: [{id, actions: [{id, title}]}]} -> null: actions
//   are buttons of notifications of that type; register_listener {event: "actionPerformed",
//   handler} -> handler: a click sends "notification://action-performed" {actionId,
//   actionTypeId, notification: {id, title, body}} to the page. The channel calls answer
//   "not available on Linux".
//
// dialog: message {message, title?, kind?: "info"|"warning"|"error", buttons?: "Ok"|"OkCancel"|
//   "YesNo"} -> true for OK or Yes (Return), false for Cancel, No or a closed dialog (Escape).
//   open {options: {title?, directory?, multiple?, defaultPath?, filters?: [{name, extensions}]}}
//   -> null when cancelled, a path, or [path] with multiple. save {options: {title?, defaultPath?,
//   filters?}} -> null or a path. The answer comes when the user closes the dialog. Every
//   argument is checked before a dialog opens: texts without a NUL byte, defaultPath absolute,
//   each extension a non-empty name part without "/".
#include <span>
#include <string_view>
#include <vector>

#include "host/capability.hpp"
#include "host/command.hpp"

namespace host {

// The scopes that reach a command: those of its grants that let the caller in, and its plug-in's
// global scope (nullptr when there is none).
struct PluginScopes {
  std::vector<const ScopeEntries*> command;
  const ScopeEntries* global = nullptr;
};

enum class PluginRuns {
  Sync,  // on the main thread, inside the handling of the page's message
  Task,  // on the async runtime; the answer is posted back
};

struct PluginCommand {
  std::string_view key;  // "plugin:{group}|{command}"
  void (*run)(CommandMessage& message, const PluginScopes& scopes);
  PluginRuns runs = PluginRuns::Sync;
};

using PluginGroup = std::span<const PluginCommand>;

// The toolkit-free groups.
PluginGroup fs_plugin_commands();
PluginGroup path_plugin_commands();
PluginGroup resources_plugin_commands();

}  // namespace host
