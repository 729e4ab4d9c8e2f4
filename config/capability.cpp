/*
 * Builds the host capability table from constant lists. Every command of every group becomes a key
 * "plugin:<group>|<command>" with one unscoped grant. Each grant carries the three compiled window
 * patterns. Extra rows then append further grants to some keys, one of them tied to link scope 1.
 * Finally the allow lists of that scope and of the fs global scope are filled. The window patterns
 * are compiled once, and each grant gets its own copy of the list.
 */
#include "config/capability.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace config {
namespace {

// One capability for the main window, the meeting mini-windows and the note pop-outs.
constexpr std::array<std::string_view, 3> kWindows{"main", "meeting-*", "popout-*"};

// A group pairs a plug-in name with its command list; the span lets arrays of different lengths
// sit in one table.
struct Group {
  std::string_view name;
  std::span<const std::string_view> commands;
};

// Every key below gets one grant without a scope. "host_version" is the query of the framework's
// own version, beside "version", the application's.
constexpr std::string_view kApp[] = {
    "bundle_type",       "identifier",      "name",
    "register_listener", "remove_listener", "supports_multiple_windows",
    "host_version",      "version"};
constexpr std::string_view kDialog[] = {"message", "open", "save"};
constexpr std::string_view kEvent[] = {"emit", "emit_to", "listen", "unlisten"};
// "scope-app-index" and "scope-app-recursive" are listed among the granted commands of the fs
// default set; they pass the check but name no command.
constexpr std::string_view kFs[] = {"copy_file",
                                    "create",
                                    "exists",
                                    "ftruncate",
                                    "mkdir",
                                    "open",
                                    "read_dir",
                                    "read_file",
                                    "read_text_file",
                                    "read_text_file_lines",
                                    "read_text_file_lines_next",
                                    "remove",
                                    "rename",
                                    "scope-app-index",
                                    "scope-app-recursive",
                                    "truncate",
                                    "write",
                                    "write_file",
                                    "write_text_file"};
constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kMenu[] = {"append",
                                      "create_default",
                                      "get",
                                      "insert",
                                      "is_checked",
                                      "is_enabled",
                                      "items",
                                      "new",
                                      "popup",
                                      "prepend",
                                      "remove",
                                      "remove_at",
                                      "set_accelerator",
                                      "set_as_app_menu",
                                      "set_as_help_menu_for_nsapp",
                                      "set_as_window_menu",
                                      "set_as_windows_menu_for_nsapp",
                                      "set_checked",
                                      "set_enabled",
                                      "set_icon",
                                      "set_text",
                                      "text"};
constexpr std::string_view kNotification[] = {"batch",
                                              "cancel",
                                              "check_permissions",
                                              "create_channel",
                                              "delete_channel",
                                              "get_active",
                                              "get_pending",
                                              "is_permission_granted",
                                              "list_channels",
                                              "notify",
                                              "permission_state",
                                              "register_action_types",
                                              "register_listener",
                                              "remove_active",
                                              "request_permission",
                                              "show"};
constexpr std::string_view kPath[] = {"basename", "dirname",   "extname", "is_absolute",
                                      "join",     "normalize", "resolve", "resolve_directory"};
// "resources" grants only "close".
constexpr std::string_view kResources[] = {"close"};
constexpr std::string_view kShell[] = {"open"};
constexpr std::string_view kTray[] = {"get_by_id",
                                      "new",
                                      "remove_by_id",
                                      "set_icon",
                                      "set_icon_as_template",
                                      "set_icon_with_as_template",
                                      "set_menu",
                                      "set_show_menu_on_left_click",
                                      "set_temp_dir_path",
                                      "set_title",
                                      "set_tooltip",
                                      "set_visible"};
constexpr std::string_view kWebview[] = {"create_webview_window",    "get_all_webviews",
                                         "internal_toggle_devtools", "webview_close",
                                         "webview_position",         "webview_size"};
constexpr std::string_view kWindow[] = {"activity_name",
                                        "available_monitors",
                                        "close",
                                        "create",
                                        "current_monitor",
                                        "cursor_position",
                                        "destroy",
                                        "get_all_windows",
                                        "inner_position",
                                        "inner_size",
                                        "internal_toggle_maximize",
                                        "is_always_on_top",
                                        "is_closable",
                                        "is_decorated",
                                        "is_enabled",
                                        "is_focused",
                                        "is_fullscreen",
                                        "is_maximizable",
                                        "is_maximized",
                                        "is_minimizable",
                                        "is_minimized",
                                        "is_resizable",
                                        "is_visible",
                                        "monitor_from_point",
                                        "outer_position",
                                        "outer_size",
                                        "primary_monitor",
                                        "scale_factor",
                                        "scene_identifier",
                                        "set_always_on_top",
                                        "set_focus",
                                        "set_fullscreen",
                                        "theme",
                                        "title"};

// The group name becomes the middle of each key: "fs" with "mkdir" gives "plugin:fs|mkdir". The
// same command name under two groups, such as "new" in image and menu, yields two separate keys.
constexpr Group kGroups[] = {
    {"app", kApp},
    {"dialog", kDialog},
    {"event", kEvent},
    {"fs", kFs},
    {"image", kImage},
    {"menu", kMenu},
    {"notification", kNotification},
    {"path", kPath},
    {"resources", kResources},
    {"shell", kShell},
    {"tray", kTray},
    {"webview", kWebview},
    {"window", kWindow},
};

// Keys that more than one permission grants: each row is one more grant, after the first.
struct ExtraGrant {
  // The key is written in full, prefix and group included, and is used as it stands.
  std::string_view key;
  // Empty means an unscoped grant; a value names an entry of command_scopes.
  std::optional<std::uint32_t> scope;
};
// Rows repeat on purpose. "plugin:fs|mkdir" appears twice, so that key ends with three grants: one
// from kFs and two from here. "plugin:shell|open" gets an unscoped grant from kShell plus one
// limited to scope 1.
constexpr ExtraGrant kExtraGrants[] = {
    {"plugin:event|emit", {}},     {"plugin:event|listen", {}},
    {"plugin:event|unlisten", {}}, {"plugin:fs|mkdir", {}},
    {"plugin:fs|mkdir", {}},       {"plugin:fs|read_file", {}},
    {"plugin:fs|write", {}},       {"plugin:fs|write_file", {}},
    {"plugin:shell|open", 1},  // web and mail links only
};

// This must equal the literal 1 in the shell|open row above. Otherwise that grant points at a
// scope whose allow list is never filled here.
constexpr std::uint32_t kLinkScope = 1;

}  // namespace

std::expected<host::Capability, std::string> build_capability() {
  std::vector<host::Glob> windows;
  for (std::string_view pattern : kWindows) {
    // Patterns are compiled in Text mode; the first one that fails returns its error, and no
    // partial table is built.
    auto compiled = host::Glob::compile(pattern, host::GlobMode::Text);
    if (!compiled) return std::unexpected(compiled.error());
    windows.push_back(std::move(*compiled));
  }
  // Every grant carries the same window list, the flag true and the given scope; only the scope
  // differs between grants.
  auto grant = [&](std::optional<std::uint32_t> scope) {
    return host::Grant{windows, true, scope};
  };

  host::Capability capability;
  for (const Group& group : kGroups) {
    for (std::string_view command : group.commands) {
      std::string key = "plugin:" + std::string(group.name) + "|" + std::string(command);
      // Indexing the map creates the key's list on first use, so each group command starts with
      // exactly one grant.
      capability.grants[key].push_back(grant(std::nullopt));
    }
  }
  // These run after the group loop, so on each shared key the unscoped group grant comes first in
  // the list.
  for (const ExtraGrant& extra : kExtraGrants)
    capability.grants[std::string(extra.key)].push_back(grant(extra.scope));

  auto entry = [](std::string_view kind, std::string_view pattern) {
    return host::Json::object({{kind, pattern}});
  };
  // Scope 1 allows http and https URLs and mailto links; it is what the scoped shell|open grant
  // refers to.
  capability.command_scopes[kLinkScope].allow = {
      entry("url", "https://**"), entry("url", "http://**"), entry("url", "mailto:*")};
  // The fs scope covers the recordings subtree under $APPLOCALDATA and the Downloads folder; the
  // folder itself and its contents are separate entries.
  capability.global_scopes["fs"].allow = {entry("path", "$APPLOCALDATA/recordings/**"),
                                          entry("path", "$DOWNLOAD"),
                                          entry("path", "$DOWNLOAD/**")};
  return capability;
}

}  // namespace config
