#pragma once
// The private scratch folder of one mix, directly inside the system's temporary directory.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

// tmp/"quorix-mix-{pid}-{session directory name}"; the pid keeps two instances apart.
std::filesystem::path mix_folder_path(const std::filesystem::path& temp_dir,
                                      std::string_view session_dir_name);

// Creates the folder (an existing one of ours is fine). Error: "MIX_TMP: {}".
std::expected<std::filesystem::path, std::string> create_mix_folder(
    std::string_view session_dir_name);

// Removes the folder with everything in it when the scope ends, whatever the outcome; a failed
// removal is ignored.
class MixFolderRemoval {
 public:
  explicit MixFolderRemoval(std::filesystem::path folder) : folder_(std::move(folder)) {}
  MixFolderRemoval(const MixFolderRemoval&) = delete;
  MixFolderRemoval& operator=(const MixFolderRemoval&) = delete;
  ~MixFolderRemoval();

 private:
  std::filesystem::path folder_;
};

}  // namespace core
