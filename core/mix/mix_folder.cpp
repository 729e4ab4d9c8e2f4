#include "core/mix/mix_folder.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "core/support/os_error.hpp"

namespace core {

std::filesystem::path mix_folder_path(const std::filesystem::path& temp_dir,
                                      std::string_view session_dir_name) {
  return temp_dir / fmt::format("quorix-mix-{}-{}", ::getpid(), session_dir_name);
}

std::expected<std::filesystem::path, std::string> create_mix_folder(
    std::string_view session_dir_name) {
  std::error_code ec;
  // TMPDIR when set, else /tmp.
  std::filesystem::path temp_dir = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected("MIX_TMP: " + ec.message());
  std::filesystem::path folder = mix_folder_path(temp_dir, session_dir_name);
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected("MIX_TMP: " + ec.message());

  // The name is predictable and /tmp is shared: a folder or link planted there by another user
  // must not receive the recording, nor be removed by us.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    return std::unexpected("MIX_TMP: " + os_error_text(errno));
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return std::unexpected(
        fmt::format("MIX_TMP: {} exists and is not a folder of this user", folder.string()));
  }
  return folder;
}

MixFolderRemoval::~MixFolderRemoval() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace core
