/*
 * Chooses this run's base directory and storage kind, falling back to the application data
 * directory at each step where the iCloud container cannot be used. platform_icloud_container
 * returns none here, so even the mode "icloud" ends with the local location and a message.
 */
#include "core/setup/storage_location.hpp"

#include <fmt/format.h>

#include "core/support/console.hpp"
#include "core/support/files.hpp"
#include "core/support/utf8.hpp"

namespace core {

std::optional<std::filesystem::path> platform_icloud_container(std::string_view) {
  return std::nullopt;
}

StorageLocation choose_storage_location(std::string_view mode,
                                        const std::filesystem::path& app_data_dir,
                                        std::string_view identifier,
                                        const std::optional<std::filesystem::path>& container) {
  StorageLocation local{app_data_dir, "sqlite"};
  // Any other mode, including an empty one or "iCloud" in a different case, takes the local
  // location.
  if (mode != "icloud") return local;
  if (!container) {
    print_stdout_line(fmt::format(
        "[quorix-desktop] iCloud unavailable (platform or unentitled identifier {}), using local",
        identifier));
    return local;
  }
  // The container is created before it is used. The error_code converts to true only on failure.
  if (auto error = create_dir_all(*container)) {
    print_stderr_line(fmt::format(
        "[quorix-desktop] Cannot create iCloud dir, falling back to local: {}", error.message()));
    return local;
  }
  print_stdout_line(
      fmt::format("[quorix-desktop] using iCloud storage at {}", path_display_text(*container)));
  return StorageLocation{*container, "icloud-files"};
}

}  // namespace core
