/*
 * Splits each path on '/' into components and reports nesting when the shorter list is a prefix of
 * the longer. The resolved variant applies the same test after making both paths absolute and
 * weakly canonical.
 */
#include "core/migration/nesting.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace core {
namespace {

// For "/a//b/./c/" this gives ["/", "a", "b", "c"]; for "./x" it gives [".", "x"].
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.starts_with('/')) parts.push_back("/");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    // Only a leading "." of a relative path counts as a component.
    if (!name.empty() && (name != "." || parts.empty())) parts.push_back(name);
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool paths_nest(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto left = components(a.native());
  const auto right = components(b.native());
  // Whole components are compared, so /data nests with /data/sub and with itself, but not with
  // /database.
  const std::size_t common = std::min(left.size(), right.size());
  return std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(common),
                    right.begin());
}

bool resolved_paths_nest(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  const auto resolve = [&error](const std::filesystem::path& path) {
    auto absolute = std::filesystem::absolute(path, error);
    return error ? absolute : std::filesystem::weakly_canonical(absolute, error);
  };
  const auto resolved_a = resolve(a);
  // A resolution error answers false, leaving the spelled check to decide.
  if (error) return false;
  const auto resolved_b = resolve(b);
  if (error) return false;
  return paths_nest(resolved_a, resolved_b);
}

}  // namespace core
