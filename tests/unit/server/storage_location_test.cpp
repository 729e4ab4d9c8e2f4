// The iCloud container and the choice between it and the local folder.
#include "core/setup/storage_location.hpp"

#include <gtest/gtest.h>

#include "tests/unit/support/temp_dir.hpp"

namespace {

using quorix_test::TempDir;

TEST(IcloudContainer, PathOnlyForTheEntitledIdentifierAndASetHome) {
  // The container is the home folder plus Library/Mobile Documents, a folder named from the
  // identifier with its dots as tildes, and then Documents.
  EXPECT_EQ(core::icloud_container_path("com.quorix.desktop", "/home/ann"),
            std::filesystem::path(
                "/home/ann/Library/Mobile Documents/iCloud~com~quorix~desktop/Documents"));
  EXPECT_EQ(core::icloud_container_path("com.quorix.desktop", nullptr), std::nullopt);
  EXPECT_EQ(core::icloud_container_path("com.other.app", "/home/ann"), std::nullopt);
  EXPECT_EQ(core::platform_icloud_container("com.quorix.desktop"), std::nullopt);
}

struct Chosen {
  core::StorageLocation location;
  std::string out, err;
};

// Captures both output streams around one choose_storage_location call with a fixed identifier, so
// the tests can check what it prints.
Chosen choose(std::string_view mode, const std::filesystem::path& app_dir,
              const std::optional<std::filesystem::path>& container) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto location = core::choose_storage_location(mode, app_dir, "com.quorix.desktop", container);
  std::string out = testing::internal::GetCapturedStdout();
  return {location, out, testing::internal::GetCapturedStderr()};
}

TEST(ChooseStorageLocation, OnlyExactIcloudLooksAtTheContainer) {
  TempDir home;
  const auto container = core::icloud_container_path("com.quorix.desktop", home.path().c_str());
  // Matching is exact and case-sensitive: other case, surrounding spaces, an empty mode and
  // unknown modes all give the local sqlite store and print nothing.
  for (std::string_view mode : {"local", "iCloud", " icloud", "icloud ", "", "floppy"}) {
    const auto chosen = choose(mode, home / "app", container);
    EXPECT_EQ(chosen.location.base, home / "app") << mode;
    EXPECT_EQ(chosen.location.kind, "sqlite");
    EXPECT_EQ(chosen.out + chosen.err, "");
  }
  // None of those modes created the container folder.
  EXPECT_FALSE(std::filesystem::exists(*container));

  // Only "icloud" uses the container; it creates the folder when needed and reports the path on
  // stdout.
  const auto chosen = choose("icloud", home / "app", container);
  EXPECT_EQ(chosen.location.base, *container);
  EXPECT_EQ(chosen.location.kind, "icloud-files");
  EXPECT_TRUE(std::filesystem::is_directory(*container));
  EXPECT_EQ(chosen.out, "[quorix-desktop] using iCloud storage at " + container->string() + "\n");
}

TEST(ChooseStorageLocation, MissingOrUncreatableContainerFallsBackToLocal) {
  TempDir home;
  // Without a container path, the local store is chosen and the reason is printed on stdout.
  auto chosen = choose("icloud", home / "app", std::nullopt);
  EXPECT_EQ(chosen.location.base, home / "app");
  EXPECT_EQ(chosen.location.kind, "sqlite");
  EXPECT_EQ(chosen.out,
            "[quorix-desktop] iCloud unavailable (platform or unentitled identifier "
            "com.quorix.desktop), using local\n");

  // A plain file named Library blocks creation of the container's folders; the failure goes to
  // stderr with the system error, and local storage is used.
  quorix_test::write_file(home / "Library", "a file where a folder must go");
  const auto container = core::icloud_container_path("com.quorix.desktop", home.path().c_str());
  chosen = choose("icloud", home / "app", container);
  EXPECT_EQ(chosen.location.kind, "sqlite");
  EXPECT_EQ(chosen.err,
            "[quorix-desktop] Cannot create iCloud dir, falling back to local: Not a directory\n");
}

}  // namespace
