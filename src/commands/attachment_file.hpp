#pragma once
// Opening a stored attachment or recording with the desktop's default application for its type.
// Only files of the data folder's "attachments" and "recordings" folders are opened, and never a
// program: the page names the file, so a path it sends must not become a way to run something.
#include <expected>
#include <filesystem>
#include <string>

namespace app {

// The file to open: `path` with every link resolved, when it is an absolute path without ".."
// that names a regular file inside <data_dir>/attachments or <data_dir>/recordings, has no
// execute bit and whose content type (by its name and by its first bytes) is not a program, a
// script or a .desktop launcher. Else the error text.
std::expected<std::filesystem::path, std::string> openable_attachment(
    const std::filesystem::path& data_dir, const std::string& path);

// Checks `path` as above and hands its file:// URI to the default application for its type
// (GIO's default handler, from the desktop's mimeapps.list). Null or the error text.
std::expected<void, std::string> open_attachment_file(const std::filesystem::path& data_dir,
                                                      const std::string& path);

}  // namespace app
