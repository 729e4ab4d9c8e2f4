/*
 * Decides whether a path sent by the page may be opened, then hands it to GIO's default
 * application. openable_attachment checks it in order: the path text, an absolute form, no "..",
 * links resolved on both the file and the data folder, containment in one of the openable folders,
 * a regular file with no execute bit, and finally content-type guesses from the name and the first
 * bytes. The first failing check returns its error text. open_attachment_file launches only the
 * resolved path that passed every check.
 */
#include "src/commands/attachment_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/support/os_error.hpp"
#include "core/support/unique_fd.hpp"
#include "host/command.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using core::os_error_text;
using core::UniqueFd;

// The folders of the data folder whose files the user may open.
constexpr std::array<std::string_view, 2> kOpenableFolders{"attachments", "recordings"};

// Content types that run something when "opened": programs, libraries, launchers and scripts (the
// shared MIME database makes every script type a kind of application/x-executable).
constexpr std::array<const char*, 9> kProgramTypes{
    "application/x-executable",   "application/x-sharedlib",
    "application/x-desktop",      "application/x-ms-dos-executable",
    "application/x-msdownload",   "application/vnd.microsoft.portable-executable",
    "application/x-shellscript",  "application/x-java-archive",
    "application/vnd.flatpak.ref"};

// Enough of the file for GIO to recognise its content.
constexpr std::size_t kSniffBytes = 4096;

// Frees GLib-allocated strings such as content-type guesses and URIs, so early returns cannot leak
// them.
struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// Matches a type equal to any listed type or a subtype of one, and stops at the first hit.
bool is_program_type(const gchar* type) {
  for (const char* program : kProgramTypes) {
    if (g_content_type_is_a(type, program)) return true;
  }
  return false;
}

// Works on the given text before realpath folds any ".." away, so a path that climbs is refused
// even when it would land inside an allowed folder.
bool has_dot_dot(const std::string& path) {
  for (const auto& part : fs::path(path)) {
    if (part == "..") return true;
  }
  return false;
}

// The path with every link resolved, or the error text.
std::expected<fs::path, std::string> resolved(const std::string& path) {
  std::array<char, PATH_MAX> buffer{};
  // ENOENT and ENOTDIR read as "does not exist"; every other errno is reported with its text.
  if (::realpath(path.c_str(), buffer.data()) == nullptr) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
      return std::unexpected(fmt::format("the file {} does not exist", path));
    return std::unexpected(fmt::format("cannot open {}: {}", path, os_error_text(error)));
  }
  return fs::path(buffer.data());
}

// Compares whole components, not characters: with folder /d/attachments, /d/attachments-old/x
// differs at the last folder component and is outside. Requiring a further component keeps the
// folder itself from counting as inside.
bool lies_inside(const fs::path& file, const fs::path& folder) {
  auto [folder_end, file_at] =
      std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return folder_end == folder.end() && file_at != file.end();
}

// The content type guessed from the name, from the first bytes and from both: a file named
// "notes.txt" that holds an ELF program is refused as well as "run.desktop" that holds text.
std::expected<void, std::string> check_not_program(const fs::path& file, const std::string& shown) {
  // O_NOCTTY and O_NONBLOCK keep the open from taking a terminal or waiting, since only the bytes
  // are read.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0)
    return std::unexpected(fmt::format("cannot open {}: {}", shown, os_error_text(errno)));
  std::array<guchar, kSniffBytes> head{};
  // A single read: a short or empty file gives fewer bytes, and with zero bytes only the
  // name-based guesses carry information.
  const ssize_t got = ::read(fd.get(), head.data(), head.size());
  if (got < 0)
    return std::unexpected(fmt::format("cannot open {}: {}", shown, os_error_text(errno)));
  const auto size = static_cast<gsize>(got);
  const std::string name = file.filename().string();
  const std::array<GText, 3> guesses{
      GText(g_content_type_guess(name.c_str(), nullptr, 0, nullptr)),
      GText(g_content_type_guess(nullptr, head.data(), size, nullptr)),
      GText(g_content_type_guess(name.c_str(), head.data(), size, nullptr))};
  // A null guess is skipped; any one guess that names a program type refuses the file.
  for (const GText& type : guesses) {
    if (type && is_program_type(type.get()))
      return std::unexpected(fmt::format(
          "refused: {} is a program, script or launcher ({}); it is never started from a note",
          shown, type.get()));
  }
  return {};
}

}  // namespace

std::expected<fs::path, std::string> openable_attachment(const fs::path& data_dir,
                                                         const std::string& path) {
  if (auto problem = host::path_text_problem(path)) return std::unexpected(*problem);
  // Relative and empty paths are refused before anything touches the disk.
  if (path.empty() || !path.starts_with('/'))
    return std::unexpected(fmt::format("not an absolute path: \"{}\"", path));
  if (has_dot_dot(path))
    return std::unexpected(fmt::format("refused: the path {} goes up with \"..\"", path));
  auto file = resolved(path);
  if (!file) return std::unexpected(file.error());
  // The data folder is resolved too, so both sides of the containment check have their links
  // resolved, for example when the data folder is itself a link.
  auto root = resolved(data_dir.string());
  if (!root)
    return std::unexpected(fmt::format("the data folder is not readable: {}", root.error()));

  bool inside = false;
  // Once any openable folder holds the file, inside stays true.
  for (std::string_view folder : kOpenableFolders)
    inside = inside || lies_inside(*file, *root / folder);
  if (!inside)
    return std::unexpected(
        fmt::format("refused: {} is not an attachment or recording of the data folder {}", path,
                    data_dir.string()));

  // stat runs on the resolved path, so the file type and mode bits are those of the real file, not
  // of a link.
  struct stat info {};
  if (::stat(file->c_str(), &info) != 0)
    return std::unexpected(fmt::format("cannot open {}: {}", path, os_error_text(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(fmt::format("not a file: {}", path));
  // Any one of the three execute bits is enough to refuse.
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
    return std::unexpected(fmt::format(
        "refused: {} is marked as a program (executable); it is never started from a note", path));
  if (auto checked = check_not_program(*file, path); !checked)
    return std::unexpected(checked.error());
  return *file;
}

std::expected<void, std::string> open_attachment_file(const fs::path& data_dir,
                                                      const std::string& path) {
  auto file = openable_attachment(data_dir, path);
  if (!file) return std::unexpected(file.error());
  // The URI is built from the checked, resolved path, not from the page's text.
  GText uri(g_filename_to_uri(file->c_str(), nullptr, nullptr));
  if (!uri) return std::unexpected(fmt::format("cannot name {} as a file URI", path));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) {
    std::string text = fmt::format("no application opened {}: {}", path,
                                   error != nullptr ? error->message : "unknown error");
    // The message is copied into text before the GError is freed.
    g_clear_error(&error);
    return std::unexpected(std::move(text));
  }
  return {};
}

}  // namespace app
