// The path core group: text operations on "/"-separated paths and the application's known
// folders. Argument shapes: host/plugins.hpp.
#include <fmt/format.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/plugins.hpp"
#include "known_dirs.hpp"

namespace host {
namespace {

// "." and ".." resolved by text, repeated and trailing separators dropped; "." for nothing.
std::string normalize_text(std::string_view path) {
  // Example: "a/./b/../../../c" keeps a, then a and b, drops both with two "..", and keeps the
  // third ".." because nothing is left and the path is relative, giving "../c". In an absolute
  // path such a ".." is dropped, so "/.." gives "/".
  bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // The loop runs until start passes the size, so the piece after the last '/' is taken; an empty
  // path yields one empty piece and ends as ".".
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(part);
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos || path == "/" ? path : path.substr(slash + 1);
}

std::expected<std::vector<std::string>, std::string> read_paths(const CommandMessage& m) {
  auto paths = read_json_arg(m, "paths");
  if (!paths) return std::unexpected(paths.error());
  // Every element must be a string, or the whole argument is refused.
  if (!paths->is_array() ||
      !std::ranges::all_of(*paths, [](const Json& p) { return p.is_string(); }))
    return std::unexpected(
        invalid_args_text("paths", m.name, invalid_type_text(*paths, "a sequence of strings")));
  return paths->get<std::vector<std::string>>();
}

template <class F>
void with_path(CommandMessage& m, F&& answer) {
  auto path = read_string_arg(m, "path");
  // The answer goes to resolve as returned: a string, or a boolean for is_absolute.
  if (!path) return m.resolver.reject(path.error());
  m.resolver.resolve(answer(*path));
}

void run_basename(CommandMessage& m, const PluginScopes&) {
  auto ext = read_optional_string_arg(m, "ext");
  if (!ext) return m.resolver.reject(ext.error());
  with_path(m, [&](const std::string& path) {
    std::string name(last_component(path));
    // The suffix is cut only when the name is longer than it: "a.txt" with ext ".txt" gives "a",
    // but ".txt" stays ".txt".
    if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() && name.ends_with(**ext))
      name.resize(name.size() - (*ext)->size());
    return name;
  });
}

void run_dirname(CommandMessage& m, const PluginScopes&) {
  with_path(m, [](const std::string& path) -> std::string {
    std::string_view p = path;
    while (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
    auto slash = p.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(p.substr(0, slash));
  });
}

void run_extname(CommandMessage& m, const PluginScopes&) {
  with_path(m, [](const std::string& path) -> std::string {
    std::string_view name = last_component(path);
    auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string_view::npos || dot == 0) return "";
    // The text after the last dot is returned without the dot: "x.tar.gz" gives "gz".
    return std::string(name.substr(dot + 1));
  });
}

void run_is_absolute(CommandMessage& m, const PluginScopes&) {
  with_path(m, [](const std::string& path) { return path.starts_with('/'); });
}

void run_normalize(CommandMessage& m, const PluginScopes&) {
  with_path(m, [](const std::string& path) { return normalize_text(path); });
}

void run_join(CommandMessage& m, const PluginScopes&) {
  auto paths = read_paths(m);
  if (!paths) return m.resolver.reject(paths.error());
  std::string joined;
  for (const std::string& part : *paths) {
    // Empty parts add no separator, and the joined text is then normalized, so joining nothing
    // gives ".".
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  m.resolver.resolve(normalize_text(joined));
}

void run_resolve(CommandMessage& m, const PluginScopes&) {
  auto paths = read_paths(m);
  if (!paths) return m.resolver.reject(paths.error());
  std::string resolved;
  // Walks from the right, putting each part in front and stopping at the first absolute one:
  // ["/a", "b", "/c", "d"] gives "/c/d".
  for (auto it = paths->rbegin(); it != paths->rend(); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    if (it->starts_with('/')) break;
  }
  if (!resolved.starts_with('/')) {
    // With no absolute part, the current folder goes in front; getcwd fills a 4096-byte buffer,
    // which is then cut at its first NUL.
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr)
      return m.resolver.reject(fmt::format("{}: the current folder is unknown", m.name));
    cwd.resize(cwd.find('\0'));
    resolved = cwd + "/" + resolved;
  }
  m.resolver.resolve(normalize_text(resolved));
}

void run_resolve_directory(CommandMessage& m, const PluginScopes&) {
  auto directory = read_string_arg(m, "directory");
  if (!directory) return m.resolver.reject(directory.error());
  auto path = read_optional_string_arg(m, "path");
  if (!path) return m.resolver.reject(path.error());
  auto dir = known_dir(*directory, m.app, process_env);
  if (!dir) return m.resolver.reject(fmt::format("{}: {}", m.name, dir.error()));
  std::string out = dir->string();
  // An empty or absent path gives the folder itself; otherwise the path is appended and the whole
  // text normalized.
  if (*path && !(*path)->empty()) out += "/" + **path;
  m.resolver.resolve(normalize_text(out));
}

// Maps each command name of the path group to its handler; no handler here uses the plugin scopes.
constexpr PluginCommand kPath[] = {
    {"plugin:path|basename", run_basename},
    {"plugin:path|dirname", run_dirname},
    {"plugin:path|extname", run_extname},
    {"plugin:path|is_absolute", run_is_absolute},
    {"plugin:path|join", run_join},
    {"plugin:path|normalize", run_normalize},
    {"plugin:path|resolve", run_resolve},
    {"plugin:path|resolve_directory", run_resolve_directory},
};

}  // namespace

PluginGroup path_plugin_commands() { return kPath; }

}  // namespace host
