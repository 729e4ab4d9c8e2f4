#include "fs_scope.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace host {
namespace {

// A literal folder inside a pattern: glob characters stand for themselves.
std::string escape_glob(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<Glob> compile_entry(const Json& entry, const ScopeVariables& variables) {
  if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string())
    return std::nullopt;
  std::string_view pattern = entry["path"].get_ref<const std::string&>();
  std::string base;
  std::string_view rest = pattern;
  if (pattern.starts_with('$')) {
    std::size_t end = std::min(pattern.find('/'), pattern.size());
    auto value = variables(pattern.substr(0, end));
    if (!value) return std::nullopt;
    // The folder as a path is matched: its own links are resolved like the paths asked for.
    auto resolved = resolve_fs_path(*value, LastLink::Follow);
    if (!resolved) return std::nullopt;
    base = escape_glob(*resolved);
    rest = pattern.substr(end);
    if (base == "/" && rest.starts_with('/')) base.clear();
  }
  auto glob = Glob::compile(base + std::string(rest), GlobMode::Path);
  if (!glob) return std::nullopt;
  return std::move(*glob);
}

}  // namespace

FsScope FsScope::from(const ScopeEntries& entries, const ScopeVariables& variables) {
  FsScope scope;
  for (const Json& entry : entries.allow)
    if (auto glob = compile_entry(entry, variables)) scope.allow_.push_back(std::move(*glob));
  for (const Json& entry : entries.deny) {
    auto glob = compile_entry(entry, variables);
    // A denial that cannot be resolved must not open anything up: it denies everything.
    scope.deny_.push_back(glob ? std::move(*glob) : *Glob::compile("**", GlobMode::Path));
  }
  return scope;
}

bool FsScope::allows(std::string_view path) const {
  auto matches = [&](const Glob& glob) { return glob.matches(path); };
  return std::ranges::any_of(allow_, matches) && std::ranges::none_of(deny_, matches);
}

}  // namespace host
