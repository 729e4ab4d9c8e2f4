// The choice between an iCloud container and the local folder.
#include "core/setup/storage_location.hpp"

#include <gtest/gtest.h>

#include "tests/unit/support/temp_dir.hpp"

namespace {

using quorix_test::TempDir;

// The test expects no container for this identifier on this platform, which is why the later tests
// pass a container path to choose_storage_location themselves.
TEST(IcloudContainer, LinuxHasNone) {
  EXPECT_EQ(core::platform_icloud_container("com.quorix.desktop"), std::nullopt);
}

// Where a platform with iCloud keeps the application's container below a home folder.
std::filesystem::path container_below(const std::filesystem::path& home) {
  // This only composes a path and creates nothing, so the tests can check whether
  // choose_storage_location made the folder; the identifier's dots appear as tildes in the folder
  // name.
  return home / "Library/Mobile Documents/iCloud~com~quorix~desktop/Documents";
}

// Keeps the chosen location together with everything printed during the choice, so a test can
// check both the result and the log line.
struct Chosen {
  core::StorageLocation location;
  std::string out, err;
};

Chosen choose(std::string_view mode, const std::filesystem::path& app_dir,
              const std::optional<std::filesystem::path>& container) {
  // Capture starts before the call, so messages from choose_storage_location land in Chosen
  // instead of the test log.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto location = core::choose_storage_location(mode, app_dir, "com.quorix.desktop", container);
  std::string out = testing::internal::GetCapturedStdout();
  return {location, out, testing::internal::GetCapturedStderr()};
}

TEST(ChooseStorageLocation, OnlyExactIcloudLooksAtTheContainer) {
  TempDir home;
  const std::optional<std::filesystem::path> container = container_below(home.path());
  // Mode matching is exact and case-sensitive: another case, a leading or trailing space, empty
  // text or an unknown word all pick the local folder with kind "sqlite" and print nothing.
  for (std::string_view mode : {"local", "iCloud", " icloud", "icloud ", "", "floppy"}) {
    const auto chosen = choose(mode, home / "app", container);
    EXPECT_EQ(chosen.location.base, home / "app") << mode;
    EXPECT_EQ(chosen.location.kind, "sqlite");
    EXPECT_EQ(chosen.out + chosen.err, "");
  }
  // None of those modes touched the container, so it must still be absent.
  EXPECT_FALSE(std::filesystem::exists(*container));

  // Only "icloud" uses the container: it is created as a folder, becomes the base with kind
  // "icloud-files", and one line naming it goes to stdout.
  const auto chosen = choose("icloud", home / "app", container);
  EXPECT_EQ(chosen.location.base, *container);
  EXPECT_EQ(chosen.location.kind, "icloud-files");
  EXPECT_TRUE(std::filesystem::is_directory(*container));
  EXPECT_EQ(chosen.out, "[quorix-desktop] using iCloud storage at " + container->string() + "\n");
}

TEST(ChooseStorageLocation, MissingOrUncreatableContainerFallsBackToLocal) {
  TempDir home;
  // With no container the choice falls back to local and says so on stdout, naming the identifier.
  auto chosen = choose("icloud", home / "app", std::nullopt);
  EXPECT_EQ(chosen.location.base, home / "app");
  EXPECT_EQ(chosen.location.kind, "sqlite");
  EXPECT_EQ(chosen.out,
            "[quorix-desktop] iCloud unavailable (platform or unentitled identifier "
            "com.quorix.desktop), using local\n");

  // A regular file where the Library folder must go makes creating the container fail with "Not a
  // directory"; unlike the missing container, this fallback is reported on stderr.
  quorix_test::write_file(home / "Library", "a file where a folder must go");
  const std::optional<std::filesystem::path> container = container_below(home.path());
  chosen = choose("icloud", home / "app", container);
  EXPECT_EQ(chosen.location.kind, "sqlite");
  EXPECT_EQ(chosen.err,
            "[quorix-desktop] Cannot create iCloud dir, falling back to local: Not a directory\n");
}

}  // namespace
