#pragma once
// Where this run's data live by default: the application data directory, or the iCloud container
// when the user chose iCloud and the platform has one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The application identifier of the build-time configuration; the iCloud container is entitled
// for this identifier only.
inline constexpr std::string_view kAppIdentifier = "com.quorix.desktop";

// The container this platform offers: Linux has no iCloud, so none.
std::optional<std::filesystem::path> platform_icloud_container(std::string_view identifier);

struct StorageLocation {
  std::filesystem::path base;
  std::string kind;  // the storage kind told to the server: "sqlite" or "icloud-files"
};

// The base directory and storage kind for the storage mode. Only the exact mode "icloud" looks at
// the container: a missing one is reported on standard output, one that cannot be created on
// standard error, and both fall back to the application data directory.
StorageLocation choose_storage_location(std::string_view mode,
                                        const std::filesystem::path& app_data_dir,
                                        std::string_view identifier,
                                        const std::optional<std::filesystem::path>& container);

}  // namespace core
