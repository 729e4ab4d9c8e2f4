/*
 * Finds a session's chunk files. Names are filtered by part_number, which parses "<digits>.part",
 * and the matches are stably sorted by number.
 */
#include "core/recording/parts.hpp"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "core/support/os_error.hpp"

namespace core {
namespace fs = std::filesystem;

std::optional<std::string_view> file_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  // A leading dot marks a hidden name, so ".part" has no extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::optional<std::uint32_t> part_number(std::string_view file_name) {
  if (file_extension(file_name) != "part") return std::nullopt;
  // The stem is everything before the last dot: "12.part" gives "12", and "a.b.part" gives "a.b",
  // which then fails the digit test.
  std::string_view stem = file_name.substr(0, file_name.rfind('.'));
  if (stem.starts_with('+')) stem.remove_prefix(1);
  if (stem.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // "4294967296" fails at its last digit.
    if (value > UINT32_MAX) return std::nullopt;  // also keeps the next step from overflowing
  }
  return static_cast<std::uint32_t>(value);
}

std::expected<std::vector<std::string>, std::string> list_dir_names(const fs::path& dir) {
  // closedir runs on every return path through the unique_ptr deleter.
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), ::closedir);
  if (!handle) return std::unexpected(os_error_text(errno));
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(handle.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

std::expected<std::vector<fs::path>, std::string> list_session_parts(const fs::path& dir) {
  auto names = list_dir_names(dir);
  if (!names) return std::unexpected("read_dir failed: " + names.error());
  std::vector<std::pair<std::uint32_t, fs::path>> parts;
  for (const std::string& name : *names) {
    if (auto number = part_number(name)) parts.emplace_back(*number, dir / name);
  }
  // Stable, so "1.part" and "01.part" stay in listing order.
  std::ranges::stable_sort(parts, {}, &std::pair<std::uint32_t, fs::path>::first);
  std::vector<fs::path> paths;
  paths.reserve(parts.size());
  for (auto& part : parts) paths.push_back(std::move(part.second));
  return paths;
}

}  // namespace core
