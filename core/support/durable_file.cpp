#include "core/support/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>
#include <vector>

#include "core/support/file_calls.hpp"
#include "core/support/files.hpp"
#include "core/support/os_error.hpp"
#include "core/support/unique_fd.hpp"

namespace core {
namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> os_error(int error) { return std::unexpected(os_error_text(error)); }

fs::path parent_or_current(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Writes the bytes to a file that must not exist yet and flushes them. Gives the errno of a
// failure (0 when done) and whether the file was created, so a failed attempt can be removed.
struct NewFileResult {
  int error = 0;
  bool created = false;
};
NewFileResult write_new_file(const fs::path& file, std::span<const std::uint8_t> bytes) {
  UniqueFd fd(file_calls().open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return {errno, false};
  if (int error = write_all(fd.get(), bytes.data(), bytes.size())) return {error, true};
  if (file_calls().fsync(fd.get()) != 0) return {errno, true};
  return {fd.close(), true};
}

// The base folder as paths below it name their parents: normal form, no trailing separator.
fs::path as_parent(const fs::path& base) {
  fs::path normal = base.lexically_normal();
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

}  // namespace

std::string unique_name(std::string_view prefix) {
  constexpr std::string_view letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name(prefix);
  for (int i = 0; i < 6; ++i) name += letters[random() % letters.size()];
  return name;
}

std::expected<void, std::string> create_dirs_durably(const fs::path& dir, const fs::path& base) {
  // The folders to make, innermost first.
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return os_error(p == dir ? EEXIST : ENOTDIR);
      break;
    }
    if (errno != ENOENT) return os_error(errno);
    missing.push_back(p);
    if (p.parent_path() == p) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (file_calls().mkdir(it->c_str(), 0777) != 0) {
      const int error = errno;
      struct stat st {};
      // Another writer of the same session may have made it a moment ago.
      if (error != EEXIST || ::stat(it->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return os_error(error);
      }
    }
  }
  const fs::path stop = as_parent(base);
  for (fs::path p = dir.lexically_normal(); p.has_parent_path() && p.parent_path() != p;
       p = p.parent_path()) {
    if (auto flushed = flush_dir(p.parent_path()); !flushed) return flushed;
    if (p.parent_path() == stop) break;
  }
  return {};
}

std::expected<void, ReplaceError> replace_file_durably(const fs::path& file,
                                                       std::span<const std::uint8_t> bytes) {
  const fs::path dir = parent_or_current(file);
  fs::path tmp;
  for (int attempt = 0;; ++attempt) {
    tmp = dir / unique_name(file.filename().native() + ".tmp-");
    const NewFileResult written = write_new_file(tmp, bytes);
    if (written.error == 0) break;
    if (written.created) (void)file_calls().unlink(tmp.c_str());
    // A name another writer took a moment ago: draw again.
    if (written.created || written.error != EEXIST || attempt == 8) {
      return std::unexpected(ReplaceError{ReplaceStep::Write, os_error_text(written.error)});
    }
  }
  if (file_calls().rename(tmp.c_str(), file.c_str()) != 0) {
    const std::string text = os_error_text(errno);
    (void)file_calls().unlink(tmp.c_str());
    return std::unexpected(ReplaceError{ReplaceStep::Rename, text});
  }
  if (auto flushed = flush_dir(dir); !flushed) {
    return std::unexpected(ReplaceError{ReplaceStep::Rename, flushed.error()});
  }
  return {};
}

std::expected<void, std::string> flush_dir(const fs::path& dir) {
  UniqueFd fd(file_calls().open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (fd.get() < 0) return os_error(errno);
  if (file_calls().fsync(fd.get()) != 0) return os_error(errno);
  return {};
}

}  // namespace core
