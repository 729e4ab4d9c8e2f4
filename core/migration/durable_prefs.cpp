#include "core/migration/durable_prefs.hpp"

#include <cstdint>
#include <span>

#include "core/data_dir/prefs.hpp"
#include "core/support/durable_file.hpp"

namespace core {

std::expected<void, std::string> replace_prefs_file(const std::filesystem::path& app_data_dir,
                                                    std::string_view text) {
  // Replaced whole: a crash can only bring back the old file, which names a folder that is whole.
  auto replaced = replace_file_durably(
      PrefsFile::in(app_data_dir),
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!replaced) return std::unexpected(replaced.error().text);
  return {};
}

}  // namespace core
