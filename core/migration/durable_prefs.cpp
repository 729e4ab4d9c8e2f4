#include "core/migration/durable_prefs.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>

#include "core/data_dir/prefs.hpp"
#include "core/recording/durable_file.hpp"
#include "core/support/os_error.hpp"

namespace core {

std::expected<void, std::string> replace_prefs_file(const std::filesystem::path& app_data_dir,
                                                    std::string_view text) {
  const auto target = PrefsFile::in(app_data_dir);
  auto temporary = target;
  temporary += ".tmp";
  auto written = write_file_durably(
      temporary, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (written && std::rename(temporary.c_str(), target.c_str()) != 0) {
    written = std::unexpected(os_error_text(errno));
  }
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(written.error());
  }
  // The switch is made; should the folder's flush fail, a crash can only bring back the old
  // file, which names a folder that is still whole.
  (void)flush_dir(app_data_dir);
  return {};
}

}  // namespace core
