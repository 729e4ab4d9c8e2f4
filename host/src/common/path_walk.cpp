/*
 * Resolves an absolute path one component at a time, following symbolic links the way a lookup by
 * the kernel would. pending holds the components still to walk, and resolved holds the link-free
 * prefix walked so far. Each link found goes to the caller's check before its target is read and
 * the target's components are pushed to the front of pending; an absolute target restarts resolved
 * at "/". Once a component cannot be lstat-ed, the rest is appended as text without further
 * lookups.
 */
#include "host/path_walk.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "host/command.hpp"

namespace host {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on links in one lookup

// Splits on "/" into the front of `out`, keeping the order.
void push_front_components(std::deque<std::string>& out, std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    // Empty pieces are skipped, so "//a///b" gives a and b.
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  out.insert(out.begin(), parts.begin(), parts.end());
}

void pop_component(std::string& path) {
  auto slash = path.rfind('/');
  // The parent of a top-level name is "/", and "/" itself stays "/".
  path.resize(slash == 0 ? 1 : slash);
}

void append_component(std::string& path, std::string_view name) {
  // No '/' is added after the root alone, so "/" plus "a" is "/a".
  if (path.size() > 1) path += '/';
  path += name;
}

}  // namespace

std::expected<std::string, std::string> resolve_fs_path(std::string_view raw, LastLink last,
                                                        const LinkCheck& check_link) {
  if (raw.empty()) return std::unexpected("the path is empty");
  if (auto problem = path_text_problem(raw)) return std::unexpected(*problem);
  if (raw.size() > kMaxPathBytes)
    return std::unexpected(fmt::format("the path is longer than {} bytes", kMaxPathBytes));
  if (raw.front() != '/') return std::unexpected(fmt::format("the path {} is not absolute", raw));

  std::deque<std::string> pending;
  push_front_components(pending, raw);
  std::string resolved = "/";
  bool exists = true;  // `resolved` names something that exists, so links below it are read
  int links = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      // `resolved` holds no links, so its parent is the real parent.
      pop_component(resolved);
      continue;
    }
    std::string candidate = resolved;
    append_component(candidate, name);
    // Trailing "." components still count as last, so in "/x/link/." the name link is the final
    // one.
    bool is_last = std::ranges::all_of(pending, [](const std::string& n) { return n == "."; });
    struct stat info {};
    bool is_link = false;
    // With LastLink::Keep the final name is never looked up, so a final link is kept as a plain
    // name.
    if (exists && !(is_last && last == LastLink::Keep)) {
      if (::lstat(candidate.c_str(), &info) != 0)
        exists = false;  // the rest does not exist (or cannot be seen): taken literally
      else
        is_link = S_ISLNK(info.st_mode);
    }
    if (!is_link) {
      resolved = std::move(candidate);
      if (resolved.size() > kMaxPathBytes)
        return std::unexpected(fmt::format("the path is longer than {} bytes", kMaxPathBytes));
      continue;
    }
    if (++links > kMaxLinks) return std::unexpected(fmt::format("too many links in {}", raw));
    if (check_link) {
      if (auto refused = check_link(candidate, info)) return std::unexpected(std::move(*refused));
    }
    // The buffer is one byte larger than the size lstat reported, so a result that fills it means
    // the target changed in between, and it is refused.
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    ssize_t size = ::readlink(candidate.c_str(), target.data(), target.size());
    if (size < 0 || static_cast<std::size_t>(size) >= target.size())
      return std::unexpected(fmt::format("the link {} could not be read", candidate));
    target.resize(static_cast<std::size_t>(size));
    if (target.empty()) return std::unexpected(fmt::format("the link {} is empty", candidate));
    // A relative target is walked under the link's parent, which resolved still holds; an absolute
    // target starts again at "/".
    if (target.starts_with('/')) resolved.assign(1, '/');
    push_front_components(pending, target);
  }
  return resolved;
}

}  // namespace host
