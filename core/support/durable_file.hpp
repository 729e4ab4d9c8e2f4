#pragma once
// File writes that are on disk before they are reported done, so that neither a killed writer nor
// a machine crash can take back what the page was told is stored.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace core {

// Creates the folder and its missing parents (0o777 before the umask), then flushes the parent of
// every folder from `dir` up to `base` (base itself included when it is an ancestor; the whole
// chain up to the root otherwise). Flushing also folders that already existed covers a writer
// that was killed between its mkdir and the flush. An existing folder is fine.
std::expected<void, std::string> create_dirs_durably(const std::filesystem::path& dir,
                                                     const std::filesystem::path& base);

// Where a replacement failed: before the new content was complete, or while putting it in place.
enum class ReplaceStep { Write, Rename };
struct ReplaceError {
  ReplaceStep step;
  std::string text;  // the operating system's error text
};

// Replaces the file in one step: the bytes go to a new temporary file "<name>.tmp-XXXXXX" in the
// same folder (0o666 before the umask), which is flushed, renamed over the file, and then the
// folder is flushed. Readers, a killed writer and a crash see the old or the new content whole;
// a temporary file left by a killed writer never has the file's own extension.
std::expected<void, ReplaceError> replace_file_durably(const std::filesystem::path& file,
                                                       std::span<const std::uint8_t> bytes);

// Flushes a folder's entries (a file created or renamed in it).
std::expected<void, std::string> flush_dir(const std::filesystem::path& dir);

// A name no other writer is using at the moment: the prefix and six random letters and digits.
std::string unique_name(std::string_view prefix);

}  // namespace core
