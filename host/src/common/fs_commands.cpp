// The fs plug-in: file access inside the global fs scope. Argument shapes: host/plugins.hpp.
#include <fcntl.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "anchored_fs.hpp"
#include "fs_scope.hpp"
#include "host/plugins.hpp"
#include "known_dirs.hpp"
#include "open_files.hpp"
#include "options.hpp"
#include "resource_arg.hpp"

namespace host {
namespace {

// With no global scope this returns a default FsScope, whose empty allow list makes allows() false
// for every path, so every scoped command is refused.
FsScope scope_for(const CommandMessage& m, const PluginScopes& scopes) {
  if (scopes.global == nullptr) return FsScope{};
  // Resolved at each call: the folders may appear, or the environment may point elsewhere, after
  // start-up; both are cheap to look up.
  return FsScope::from(*scopes.global, [&](std::string_view name) -> std::optional<std::string> {
    // $APPLOCALDATA resolves only when the message carries an app that reports a data folder;
    // otherwise nullopt, and FsScope::from then drops an allow entry using it or turns a deny
    // entry into "**".
    if (name == "$APPLOCALDATA" && m.app != nullptr) {
      if (auto dir = m.app->app_data_dir()) return dir->string();
    }
    // download_dir errors when the user-dirs file points at the home or root folder, so a
    // $DOWNLOAD entry then allows nothing.
    if (name == "$DOWNLOAD") {
      if (auto dir = download_dir(process_env)) return dir->string();
    }
    return std::nullopt;
  });
}

// Prefixes the detail with the message's name, so every rejection says which command failed.
std::string failed(const CommandMessage& m, std::string_view detail) {
  return fmt::format("{}: {}", m.name, detail);
}

// The argument's path, resolved and inside the scope.
std::expected<std::string, std::string> scoped_path(const CommandMessage& m, const FsScope& scope,
                                                    const std::string& raw, LastLink last) {
  // Resolution comes before matching because FsScope::allows expects a resolve_fs_path result;
  // `last` chooses whether a final symlink is followed or kept as the path itself.
  auto resolved = resolve_fs_path(raw, last);
  if (!resolved) return std::unexpected(failed(m, resolved.error()));
  // The message quotes the raw argument the page sent, not the resolved path.
  if (!scope.allows(*resolved))
    return std::unexpected(
        failed(m, fmt::format("the path {} is outside the allowed folders", raw)));
  return resolved;
}

std::expected<std::string, std::string> scoped_arg(const CommandMessage& m, const FsScope& scope,
                                                   std::string_view key,
                                                   LastLink last = LastLink::Follow) {
  // An argument error is passed on as read_string_arg gave it, without failed().
  auto raw = read_string_arg(m, key);
  if (!raw) return std::unexpected(raw.error());
  return scoped_path(m, scope, *raw, last);
}

// On success the page gets null whatever the value held; an error gets the command-name prefix.
template <class T>
void answer_void(const CommandMessage& m, const std::expected<T, std::string>& result) {
  if (result)
    m.resolver.resolve(nullptr);
  else
    m.resolver.reject(failed(m, result.error()));
}

// A missing or null flag reads as false. On a bad value this writes `error` and also returns
// false, so callers must test `error`, not the result.
bool optional_flag(const CommandMessage& m, std::string_view key, std::string* error) {
  auto flag = read_optional_bool_arg(m, key);
  if (!flag) {
    *error = flag.error();
    return false;
  }
  return flag->value_or(false);
}

void run_read_file(CommandMessage& m, const PluginScopes& s) {
  auto path = scoped_arg(m, scope_for(m, s), "path");
  if (!path) return m.resolver.reject(path.error());
  auto bytes = anchored::read_file(*path);
  if (!bytes) return m.resolver.reject(failed(m, bytes.error()));
  m.resolver.resolve_bytes(std::move(*bytes));
}

void run_read_text_file(CommandMessage& m, const PluginScopes& s) {
  auto path = scoped_arg(m, scope_for(m, s), "path");
  if (!path) return m.resolver.reject(path.error());
  auto bytes = anchored::read_file(*path);
  if (!bytes) return m.resolver.reject(failed(m, bytes.error()));
  // The bytes are copied into the string unchanged; nothing checks that they are valid text.
  m.resolver.resolve(std::string(bytes->begin(), bytes->end()));
}

void run_read_dir(CommandMessage& m, const PluginScopes& s) {
  auto path = scoped_arg(m, scope_for(m, s), "path");
  if (!path) return m.resolver.reject(path.error());
  auto entries = anchored::read_dir(*path);
  if (!entries) return m.resolver.reject(failed(m, entries.error()));
  // Each entry becomes an object with its name and the three kind flags.
  Json list = Json::array();
  for (const auto& e : *entries)
    list.push_back({{"name", e.name},
                    {"isDirectory", e.is_directory},
                    {"isFile", e.is_file},
                    {"isSymlink", e.is_symlink}});
  m.resolver.resolve(std::move(list));
}

void run_exists(CommandMessage& m, const PluginScopes& s) {
  auto path = scoped_arg(m, scope_for(m, s), "path");
  if (!path) return m.resolver.reject(path.error());
  auto found = anchored::exists(*path);
  if (!found) return m.resolver.reject(failed(m, found.error()));
  m.resolver.resolve(*found);
}

void run_mkdir(CommandMessage& m, const PluginScopes& s) {
  // The scope is kept in a named local because the lambda passed to make_dir captures it by
  // reference.
  FsScope scope = scope_for(m, s);
  auto path = scoped_arg(m, scope, "path");
  if (!path) return m.resolver.reject(path.error());
  std::string error;
  bool recursive = optional_flag(m, "recursive", &error);
  if (!error.empty()) return m.resolver.reject(error);
  // make_dir gets the scope's check as a callback, so it can test folders other than the final
  // path against the same allow and deny lists.
  answer_void(m, anchored::make_dir(*path, recursive,
                                    [&](const std::string& dir) { return scope.allows(dir); }));
}

void run_write_text_file(CommandMessage& m, const PluginScopes& s) {
  auto path = scoped_arg(m, scope_for(m, s), "path");
  if (!path) return m.resolver.reject(path.error());
  auto contents = read_string_arg(m, "contents");
  if (!contents) return m.resolver.reject(contents.error());
  std::string error;
  bool append = optional_flag(m, "append", &error);
  if (!error.empty()) return m.resolver.reject(error);
  // The string's bytes are viewed as unsigned bytes for the span, with no copy.
  auto* data = reinterpret_cast<const std::uint8_t*>(contents->data());
  answer_void(m, anchored::write_file(
                     *path, {data, contents->size()},
                     append ? anchored::WriteMode::Append : anchored::WriteMode::Truncate));
}

// Raw bytes: a JSON header, one 0 byte, the contents. JSON text never holds a raw 0 byte.
struct RawBody {
  // A parsed JSON value; split_body only returns objects here.
  Json header;
  // A view into the message's own Bytes payload, valid only while the message lives.
  std::span<const std::uint8_t> contents;
};

// `needs` says what the header must hold ("a text `path`").
std::expected<RawBody, std::string> split_body(const CommandMessage& m, std::string_view shape,
                                               std::string_view needs) {
  // Only a raw-bytes payload is accepted; a JSON payload is refused with the expected shape.
  const auto* body = std::get_if<Bytes>(&m.payload);
  if (body == nullptr)
    return std::unexpected(failed(
        m,
        fmt::format("expected raw bytes: a JSON header {}, a 0 byte, then the contents", shape)));
  // The first 0 byte ends the header; any later 0 bytes belong to the contents.
  auto split = std::ranges::find(*body, std::uint8_t{0});
  if (split == body->end())
    return std::unexpected(failed(m, "the header of the bytes is not ended by a 0 byte"));
  // Parsing with exceptions off yields a discarded value on bad JSON instead of throwing.
  Json header = Json::parse(body->begin(), split, nullptr, false);
  if (header.is_discarded() || !header.is_object())
    return std::unexpected(
        failed(m, fmt::format("the header must be a JSON object with {}", needs)));
  // For the body {"path":"a"}, a 0 byte, then "xyz", the 0 sits at index 12, so the offset is 13
  // and the contents are "xyz".
  auto offset = static_cast<std::size_t>(split - body->begin()) + 1;
  return RawBody{std::move(header), std::span(*body).subspan(offset)};
}

void run_write_file(CommandMessage& m, const PluginScopes& s) {
  auto body = split_body(m, "{\"path\": ...}", "a text `path`");
  if (!body) return m.resolver.reject(body.error());
  const Json& header = body->header;
  // A missing or non-text `path` is refused before any scope lookup.
  if (!header.contains("path") || !header["path"].is_string())
    return m.resolver.reject(failed(m, "the header must be a JSON object with a text `path`"));
  auto append_member = header.find("append");
  // An absent or null `append` means truncate; any other non-boolean value is refused.
  bool has_append = append_member != header.end() && !append_member->is_null();
  if (has_append && !append_member->is_boolean())
    return m.resolver.reject(failed(m, "`append` in the header must be true or false"));
  bool append = has_append && append_member->get<bool>();
  // The header's path goes through the same resolution and scope check as the named-argument
  // commands.
  auto path = scoped_path(m, scope_for(m, s), header["path"].get<std::string>(), LastLink::Follow);
  if (!path) return m.resolver.reject(path.error());
  answer_void(m, anchored::write_file(
                     *path, body->contents,
                     append ? anchored::WriteMode::Append : anchored::WriteMode::Truncate));
}

// ---- files kept open as resources of the calling window ----------------------------------------

// open(2) flags from {read, write, append, truncate, create, createNew}; reading alone when the
// page gives no options. Combinations that cannot mean anything are refused, not guessed at.
std::expected<std::pair<int, bool>, std::string> open_flags(const CommandMessage& m) {
  auto options = Options::read(m, "options");
  if (!options) return std::unexpected(options.error());
  bool any = false;
  // `any` records whether an option was present at all, even as false; that decides the read-only
  // default below.
  auto flag = [&](std::string_view name, bool& value) -> std::expected<void, std::string> {
    auto given = options->flag(name);
    if (!given) return std::unexpected(given.error());
    value = given->value_or(false);
    any = any || given->has_value();
    return {};
  };
  bool read = false, write = false, append = false, truncate = false, create = false,
       create_new = false;
  for (auto [name, value] : {std::pair<std::string_view, bool*>{"read", &read},
                             {"write", &write},
                             {"append", &append},
                             {"truncate", &truncate},
                             {"create", &create},
                             {"createNew", &create_new}})
    if (auto ok = flag(name, *value); !ok) return std::unexpected(ok.error());
  // Reading is assumed only when no option was given: {"write": false} sets `any`, leaves both
  // read and write false, and is refused.
  if (!any) read = true;
  bool writes = write || append;
  if (!read && !writes)
    return std::unexpected(failed(m, "the options allow neither reading nor writing"));
  if (!writes && (truncate || create || create_new))
    return std::unexpected(failed(m, "truncate, create and createNew need write or append"));
  if (truncate && append)
    return std::unexpected(failed(m, "truncate and append cannot be used together"));
  // For example {read: true, append: true} gives O_RDWR | O_APPEND with `writes` true.
  int bits = writes ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (append) bits |= O_APPEND;
  if (truncate) bits |= O_TRUNC;
  if (create || create_new) bits |= O_CREAT;
  // createNew adds O_EXCL to O_CREAT, so the open fails if the file already exists.
  if (create_new) bits |= O_EXCL;
  // The second value tells OpenFile whether it may be written.
  return std::pair{bits, writes};
}

// Opens the `path` argument with the flags and keeps it as a resource of the calling window, as
// Make(fd, path) wraps it; answers the resource's id.
template <class Make>
void open_as_resource(CommandMessage& m, const PluginScopes& s, int flags, Make make) {
  // Resources are held by the application, so without one the command is refused before the file
  // is opened.
  if (m.app == nullptr) return m.resolver.reject(failed(m, "no application"));
  auto path = scoped_arg(m, scope_for(m, s), "path");
  if (!path) return m.resolver.reject(path.error());
  auto fd = anchored::open_file(*path, flags);
  if (!fd) return m.resolver.reject(failed(m, fd.error()));
  // The resource is filed under the calling window's label; the page gets back the id that add
  // returns.
  m.resolver.resolve(m.app->resources().add(m.window_label, make(std::move(*fd), *path)));
}

std::shared_ptr<Resource> writer(anchored::Fd fd, const std::string& path, bool writable) {
  return std::make_shared<OpenFile>(std::move(fd), path, writable);
}

void run_open(CommandMessage& m, const PluginScopes& s) {
  auto flags = open_flags(m);
  if (!flags) return m.resolver.reject(flags.error());
  // `writable` is captured by value because the lambda runs later, inside open_as_resource.
  open_as_resource(m, s, flags->first, [writable = flags->second](anchored::Fd fd, auto& path) {
    return writer(std::move(fd), path, writable);
  });
}

// As a new, empty file for writing: an existing one is emptied.
void run_create(CommandMessage& m, const PluginScopes& s) {
  // Fixed flags: write-only, created if missing, emptied if present.
  open_as_resource(m, s, O_WRONLY | O_CREAT | O_TRUNC,
                   [](anchored::Fd fd, auto& path) { return writer(std::move(fd), path, true); });
}

// Raw bytes: the header {rid}, a 0 byte, the bytes to write -> the number of bytes written.
void run_write(CommandMessage& m, const PluginScopes&) {
  auto body = split_body(m, "{\"rid\": ...}", "the file's `rid`");
  if (!body) return m.resolver.reject(body.error());
  auto rid = body->header.find("rid");
  // `rid` must be an unsigned JSON number no larger than ResourceId's maximum, checked before the
  // narrowing get below.
  if (rid == body->header.end() || !rid->is_number_unsigned() ||
      rid->get<std::uint64_t>() > std::numeric_limits<ResourceId>::max())
    return m.resolver.reject(failed(m, "the header must be a JSON object with the file's `rid`"));
  auto file = find_resource<OpenFile>(m, rid->get<ResourceId>());
  if (!file) return m.resolver.reject(file.error());
  // The answer is the count that write reports, passed on unchanged.
  auto written = (*file)->write(body->contents);
  if (!written) return m.resolver.reject(failed(m, written.error()));
  m.resolver.resolve(*written);
}

void run_ftruncate(CommandMessage& m, const PluginScopes&) {
  auto file = read_resource_arg<OpenFile>(m);
  if (!file) return m.resolver.reject(file.error());
  std::uint64_t length = 0;
  // An absent or null `len` leaves the length at 0, so the file is emptied; otherwise it is read
  // again as an unsigned 64-bit number.
  if (auto len = read_optional_json_arg(m, "len"); len && !len->is_null()) {
    auto value = read_u64_arg(m, "len");
    if (!value) return m.resolver.reject(value.error());
    length = *value;
  }
  answer_void(m, (*file)->truncate(length));
}

void run_read_text_file_lines(CommandMessage& m, const PluginScopes& s) {
  // The file is opened read-only and wrapped as TextLines; the id answered here feeds
  // read_text_file_lines_next.
  open_as_resource(m, s, O_RDONLY, [](anchored::Fd fd, const std::string& path) {
    return std::make_shared<TextLines>(std::move(fd), path);
  });
}

// The next line as text, or null once the file has no more.
void run_read_text_file_lines_next(CommandMessage& m, const PluginScopes&) {
  auto lines = read_resource_arg<TextLines>(m);
  if (!lines) return m.resolver.reject(lines.error());
  auto line = (*lines)->next();
  if (!line) return m.resolver.reject(failed(m, line.error()));
  // next gives an optional line; an empty one becomes JSON null, which tells the page the file has
  // no more lines.
  m.resolver.resolve(*line ? Json(std::move(**line)) : Json(nullptr));
}

void run_remove(CommandMessage& m, const PluginScopes& s) {
  // LastLink::Keep checks and removes a final symlink itself, not its target.
  auto path = scoped_arg(m, scope_for(m, s), "path", LastLink::Keep);
  if (!path) return m.resolver.reject(path.error());
  std::string error;
  bool recursive = optional_flag(m, "recursive", &error);
  if (!error.empty()) return m.resolver.reject(error);
  answer_void(m, anchored::remove(*path, recursive));
}

void run_rename(CommandMessage& m, const PluginScopes& s) {
  FsScope scope = scope_for(m, s);
  // Both ends keep a final symlink, so the link is moved rather than its target, and both must be
  // in scope.
  auto from = scoped_arg(m, scope, "oldPath", LastLink::Keep);
  if (!from) return m.resolver.reject(from.error());
  auto to = scoped_arg(m, scope, "newPath", LastLink::Keep);
  if (!to) return m.resolver.reject(to.error());
  answer_void(m, anchored::rename(*from, *to));
}

void run_copy_file(CommandMessage& m, const PluginScopes& s) {
  FsScope scope = scope_for(m, s);
  // Copying follows links at both ends, so the scope is checked on the targets.
  auto from = scoped_arg(m, scope, "fromPath");
  if (!from) return m.resolver.reject(from.error());
  auto to = scoped_arg(m, scope, "toPath");
  if (!to) return m.resolver.reject(to.error());
  answer_void(m, anchored::copy_file(*from, *to));
}

void run_truncate(CommandMessage& m, const PluginScopes& s) {
  auto path = scoped_arg(m, scope_for(m, s), "path");
  if (!path) return m.resolver.reject(path.error());
  std::uint64_t length = 0;
  // Same `len` rule as ftruncate: absent or null empties the file.
  if (auto len = read_optional_json_arg(m, "len"); len && !len->is_null()) {
    auto value = read_u64_arg(m, "len");
    if (!value) return m.resolver.reject(value.error());
    length = *value;
  }
  answer_void(m, anchored::truncate(*path, length));
}

// Every command here runs as PluginRuns::Task; the entries are listed in name order.
constexpr PluginCommand kFs[] = {
    {"plugin:fs|copy_file", run_copy_file, PluginRuns::Task},
    {"plugin:fs|create", run_create, PluginRuns::Task},
    {"plugin:fs|exists", run_exists, PluginRuns::Task},
    {"plugin:fs|ftruncate", run_ftruncate, PluginRuns::Task},
    {"plugin:fs|mkdir", run_mkdir, PluginRuns::Task},
    {"plugin:fs|open", run_open, PluginRuns::Task},
    {"plugin:fs|read_dir", run_read_dir, PluginRuns::Task},
    {"plugin:fs|read_file", run_read_file, PluginRuns::Task},
    {"plugin:fs|read_text_file", run_read_text_file, PluginRuns::Task},
    {"plugin:fs|read_text_file_lines", run_read_text_file_lines, PluginRuns::Task},
    {"plugin:fs|read_text_file_lines_next", run_read_text_file_lines_next, PluginRuns::Task},
    {"plugin:fs|remove", run_remove, PluginRuns::Task},
    {"plugin:fs|rename", run_rename, PluginRuns::Task},
    {"plugin:fs|truncate", run_truncate, PluginRuns::Task},
    {"plugin:fs|write", run_write, PluginRuns::Task},
    {"plugin:fs|write_file", run_write_file, PluginRuns::Task},
    {"plugin:fs|write_text_file", run_write_text_file, PluginRuns::Task},
};

}  // namespace

// Gives the table to the plug-in registry as one group.
PluginGroup fs_plugin_commands() { return kFs; }

}  // namespace host
