/*
 * Checks a candidate database file in three steps and stops at the first failure. The path, after
 * links are followed, must name an existing regular file; the file must open read-only; and its
 * first 16 bytes must equal SQLite's header. Each failure becomes a message in Chinese for the
 * user, while success carries no value.
 */
#include "core/data_dir/database_check.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/support/files.hpp"
#include "core/support/os_error.hpp"
#include "core/support/unique_fd.hpp"
#include "core/support/utf8.hpp"

namespace core {
namespace {

// SQLite's header: "SQLite format 3" and a zero byte.
constexpr std::array<char, 16> kSqliteHeader = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

}  // namespace

std::expected<void, std::string> verify_database_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);  // follows symbolic links
  if (error) {
    return std::unexpected(
        fmt::format("无法访问 {}: {}", path_display_text(path), error.message()));
  }
  if (!std::filesystem::is_regular_file(status)) {
    return std::unexpected(fmt::format("不是文件: {}", path_display_text(path)));
  }
  // The file is opened only after the type check, so a directory or device is rejected without
  // ever being opened.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(fmt::format("打开失败: {}", os_error_text(errno)));

  std::array<char, 16> header{};
  // A file shorter than 16 bytes fails here, before any comparison is made.
  if (!read_exact(fd.get(), header.data(), header.size())) {
    return std::unexpected("文件过小,非 SQLite 数据库");
  }
  if (header != kSqliteHeader) return std::unexpected("文件头不是 SQLite 数据库");
  return {};
}

}  // namespace core
