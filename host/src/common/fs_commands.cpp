// The fs plug-in: file access inside the global fs scope. Argument shapes: host/plugins.hpp.
#include <fmt/format.h>

#include <algorithm>

#include "anchored_fs.hpp"
#include "fs_scope.hpp"
#include "host/plugins.hpp"
#include "known_dirs.hpp"

namespace host {
namespace {

FsScope scope_for(const CommandMessage& m, const PluginScopes& scopes) {
  if (scopes.global == nullptr) return FsScope{};
  // Resolved at each call: the folders may appear, or the environment may point elsewhere, after
  // start-up; both are cheap to look up.
  return FsScope::from(*scopes.global, [&](std::string_view name) -> std::optional<std::string> {
    if (name == "$APPLOCALDATA" && m.app != nullptr) {
      if (auto dir = m.app->app_data_dir()) return dir->string();
    }
    if (name == "$DOWNLOAD") {
      if (auto dir = download_dir(process_env)) return dir->string();
    }
    return std::nullopt;
  });
}

std::string failed(const CommandMessage& m, std::string_view detail) {
  return fmt::format("{}: {}", m.name, detail);
}

// The argument's path, resolved and inside the scope.
std::expected<std::string, std::string> scoped_path(const CommandMessage& m, const FsScope& scope,
                                                    const std::string& raw, LastLink last) {
  auto resolved = resolve_fs_path(raw, last);
  if (!resolved) return std::unexpected(failed(m, resolved.error()));
  if (!scope.allows(*resolved))
    return std::unexpected(
        failed(m, fmt::format("the path {} is outside the allowed folders", raw)));
  return resolved;
}

std::expected<std::string, std::string> scoped_arg(const CommandMessage& m, const FsScope& scope,
                                                   std::string_view key,
                                                   LastLink last = LastLink::Follow) {
  auto raw = read_string_arg(m, key);
  if (!raw) return std::unexpected(raw.error());
  return scoped_path(m, scope, *raw, last);
}

template <class T>
void answer_void(const CommandMessage& m, const std::expected<T, std::string>& result) {
  if (result)
    m.resolver.resolve(nullptr);
  else
    m.resolver.reject(failed(m, result.error()));
}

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
  m.resolver.resolve(std::string(bytes->begin(), bytes->end()));
}

void run_read_dir(CommandMessage& m, const PluginScopes& s) {
  auto path = scoped_arg(m, scope_for(m, s), "path");
  if (!path) return m.resolver.reject(path.error());
  auto entries = anchored::read_dir(*path);
  if (!entries) return m.resolver.reject(failed(m, entries.error()));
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
  FsScope scope = scope_for(m, s);
  auto path = scoped_arg(m, scope, "path");
  if (!path) return m.resolver.reject(path.error());
  std::string error;
  bool recursive = optional_flag(m, "recursive", &error);
  if (!error.empty()) return m.resolver.reject(error);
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
  auto* data = reinterpret_cast<const std::uint8_t*>(contents->data());
  answer_void(m, anchored::write_file(
                     *path, {data, contents->size()},
                     append ? anchored::WriteMode::Append : anchored::WriteMode::Truncate));
}

// Raw bytes: a JSON header, one 0 byte, the contents. JSON text never holds a raw 0 byte.
void run_write_file(CommandMessage& m, const PluginScopes& s) {
  const auto* body = std::get_if<Bytes>(&m.payload);
  if (body == nullptr)
    return m.resolver.reject(failed(
        m, "expected raw bytes: a JSON header {\"path\": ...}, a 0 byte, then the contents"));
  auto split = std::ranges::find(*body, std::uint8_t{0});
  if (split == body->end())
    return m.resolver.reject(failed(m, "the header of the bytes is not ended by a 0 byte"));
  Json header = Json::parse(body->begin(), split, nullptr, false);
  if (header.is_discarded() || !header.is_object() || !header.contains("path") ||
      !header["path"].is_string())
    return m.resolver.reject(failed(m, "the header must be a JSON object with a text `path`"));
  auto append_member = header.find("append");
  bool has_append = append_member != header.end() && !append_member->is_null();
  if (has_append && !append_member->is_boolean())
    return m.resolver.reject(failed(m, "`append` in the header must be true or false"));
  bool append = has_append && append_member->get<bool>();
  auto path = scoped_path(m, scope_for(m, s), header["path"].get<std::string>(), LastLink::Follow);
  if (!path) return m.resolver.reject(path.error());
  std::span<const std::uint8_t> contents(&*split + 1,
                                         static_cast<std::size_t>(body->end() - split - 1));
  answer_void(m, anchored::write_file(
                     *path, contents,
                     append ? anchored::WriteMode::Append : anchored::WriteMode::Truncate));
}

void run_remove(CommandMessage& m, const PluginScopes& s) {
  auto path = scoped_arg(m, scope_for(m, s), "path", LastLink::Keep);
  if (!path) return m.resolver.reject(path.error());
  std::string error;
  bool recursive = optional_flag(m, "recursive", &error);
  if (!error.empty()) return m.resolver.reject(error);
  answer_void(m, anchored::remove(*path, recursive));
}

void run_rename(CommandMessage& m, const PluginScopes& s) {
  FsScope scope = scope_for(m, s);
  auto from = scoped_arg(m, scope, "oldPath", LastLink::Keep);
  if (!from) return m.resolver.reject(from.error());
  auto to = scoped_arg(m, scope, "newPath", LastLink::Keep);
  if (!to) return m.resolver.reject(to.error());
  answer_void(m, anchored::rename(*from, *to));
}

void run_copy_file(CommandMessage& m, const PluginScopes& s) {
  FsScope scope = scope_for(m, s);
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
  if (auto len = read_optional_json_arg(m, "len"); len && !len->is_null()) {
    auto value = read_u64_arg(m, "len");
    if (!value) return m.resolver.reject(value.error());
    length = *value;
  }
  answer_void(m, anchored::truncate(*path, length));
}

constexpr PluginCommand kFs[] = {
    {"plugin:fs|copy_file", run_copy_file, PluginRuns::Task},
    {"plugin:fs|exists", run_exists, PluginRuns::Task},
    {"plugin:fs|mkdir", run_mkdir, PluginRuns::Task},
    {"plugin:fs|read_dir", run_read_dir, PluginRuns::Task},
    {"plugin:fs|read_file", run_read_file, PluginRuns::Task},
    {"plugin:fs|read_text_file", run_read_text_file, PluginRuns::Task},
    {"plugin:fs|remove", run_remove, PluginRuns::Task},
    {"plugin:fs|rename", run_rename, PluginRuns::Task},
    {"plugin:fs|truncate", run_truncate, PluginRuns::Task},
    {"plugin:fs|write_file", run_write_file, PluginRuns::Task},
    {"plugin:fs|write_text_file", run_write_text_file, PluginRuns::Task},
};

}  // namespace

PluginGroup fs_plugin_commands() { return kFs; }

}  // namespace host
