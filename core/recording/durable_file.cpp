/*
 * Makes folders and files durable with fsync. create_dirs_durably creates the missing chain
 * outermost first and flushes each parent. write_file_durably fsyncs the data. flush_dir flushes a
 * folder's entries, which a caller still needs after creating a file.
 */
#include "core/recording/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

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

}  // namespace

std::expected<void, std::string> create_dirs_durably(const fs::path& dir) {
  // The folders to make, innermost first.
  std::vector<fs::path> missing;
  // Walks upward to the first existing path: for "a/b/c" with only "a" present, missing holds
  // "a/b/c" then "a/b".
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      // An existing non-folder at `dir` itself gives EEXIST; one higher up gives ENOTDIR.
      if (!S_ISDIR(st.st_mode)) return os_error(p == dir ? EEXIST : ENOTDIR);
      break;
    }
    if (errno != ENOENT) return os_error(errno);
    missing.push_back(p);
    // The root is its own parent, so the walk stops there; a relative path ends when its parent
    // becomes empty.
    if (p.parent_path() == p) break;
  }
  // Outermost first, so every mkdir finds its parent in place.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) != 0) {
      const int error = errno;
      struct stat st {};
      // Another writer of the same session may have made it a moment ago.
      if (error != EEXIST || ::stat(it->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return os_error(error);
      }
    }
    // Flushes the entry just made; a top folder with no parent part has "." flushed instead.
    if (auto flushed = flush_dir(parent_or_current(*it)); !flushed) return flushed;
  }
  return {};
}

std::expected<bool, std::string> write_file_durably(const fs::path& file,
                                                    std::span<const std::uint8_t> bytes) {
  bool created = true;
  // O_EXCL first tells whether this call created the file, which decides the returned flag.
  int raw = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (raw < 0 && errno == EEXIST) {
    created = false;
    raw = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (raw < 0) return os_error(errno);
  UniqueFd fd(raw);
  if (int error = write_all(fd.get(), bytes.data(), bytes.size())) return os_error(error);
  if (::fsync(fd.get()) != 0) return os_error(errno);
  if (int error = fd.close()) return os_error(error);
  return created;
}

std::expected<void, std::string> flush_dir(const fs::path& dir) {
  const int raw = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) return os_error(errno);
  UniqueFd fd(raw);
  if (::fsync(fd.get()) != 0) return os_error(errno);
  return {};
}

}  // namespace core
