/*
 * Walks entries with lstat, so symbolic links and special files are skipped rather than followed.
 * It either sums regular-file sizes or copies folders and regular files recursively. Each file
 * copy tries copy_file_range first and, when the kernel refuses, falls back to a read and write
 * loop from the same offsets. copy_tree adds into the caller's counter and calls back after each
 * whole file; flush_file_system then syncs the target's file system once. Error texts take the
 * form "path: reason".
 */
#include "core/migration/tree.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/support/file_calls.hpp"
#include "core/support/files.hpp"
#include "core/support/os_error.hpp"
#include "core/support/unique_fd.hpp"

namespace core {
namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> failure(const fs::path& path, const std::string& reason) {
  return std::unexpected(fmt::format("{}: {}", path.string(), reason));
}
std::unexpected<std::string> failure(const fs::path& path, std::error_code error) {
  return failure(path, error.message());
}
std::unexpected<std::string> failure_errno(const fs::path& path, int error) {
  return failure(path, os_error_text(error));
}

// Plain reads and writes, for file systems that cannot copy in the kernel.
int copy_by_reading(int in, int out, std::uint64_t& copied) {
  // One 1 MiB buffer is reused for every read; EINTR is retried, and a read of zero means end of
  // input.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (int error = write_all(out, buffer.data(), static_cast<std::size_t>(n))) return error;
    // Bytes are counted only after write_all succeeds, so copied tracks what reached the target.
    copied += static_cast<std::uint64_t>(n);
  }
}

int copy_contents(int in, int out, std::uint64_t& copied) {
  for (;;) {
    // Null offsets make the kernel use and advance both file offsets, which is why the fallback
    // can continue where this loop stopped; each call asks for up to 1 GiB.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n > 0) {
      copied += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    // Not supported here (or across these file systems): carry on from the current offsets.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
      return copy_by_reading(in, out, copied);
    }
    return errno;
  }
}

}  // namespace

bool is_empty_dir(const fs::path& path) {
  std::error_code error;
  fs::directory_iterator listing(path, error);
  if (!error) return listing == fs::directory_iterator();
  // Nothing there is as good as an empty folder; a file or an unlistable folder is not.
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0;
}

std::uint64_t tree_size_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return 0;
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    struct stat st {};
    // A failed lstat skips the entry, and a link to a folder is not entered.
    if (::lstat(listing->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      total += tree_size_bytes(listing->path());
    } else if (S_ISREG(st.st_mode)) {
      total += static_cast<std::uint64_t>(st.st_size);
    }
  }
  return total;
}

std::expected<std::uint64_t, std::string> copy_regular_file(const fs::path& from,
                                                            const fs::path& to) {
  // O_NOFOLLOW makes a symbolic link at the source fail to open instead of being read through.
  const int raw_in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (raw_in < 0) return failure_errno(from, errno);
  UniqueFd in(raw_in);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return failure_errno(from, errno);
  // The type is checked on the opened descriptor, so an entry swapped after the caller's lstat is
  // still refused if it is not a regular file.
  if (!S_ISREG(st.st_mode)) return failure(from, "not a regular file");
  // The 07777 mask keeps the setuid, setgid and sticky bits along with the permission bits.
  const mode_t mode = st.st_mode & 07777;

  const int raw_out =
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (raw_out < 0) return failure_errno(to, errno);
  UniqueFd out(raw_out);
  std::uint64_t copied = 0;
  if (int error = copy_contents(in.get(), out.get(), copied)) return failure_errno(to, error);
  // The bits as they are, not narrowed by the file-creation mask.
  if (::fchmod(out.get(), mode) != 0) return failure_errno(to, errno);
  // Closing explicitly lets a close error fail the copy.
  if (int error = out.close()) return failure_errno(to, error);
  return copied;
}

std::expected<void, std::string> copy_tree(const fs::path& from, const fs::path& to,
                                           std::uint64_t& copied,
                                           const FileCopied& on_file_copied) {
  if (std::error_code error = create_dir_all(to)) return failure(to, error);
  std::error_code error;
  fs::directory_iterator listing(from, error);
  if (error) return failure(from, error);
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    const fs::path source = listing->path();
    const fs::path target = to / source.filename();
    struct stat st {};
    // Unlike in tree_size_bytes, an entry that cannot be queried ends the whole copy.
    if (::lstat(source.c_str(), &st) != 0) return failure_errno(source, errno);
    if (S_ISDIR(st.st_mode)) {
      if (auto done = copy_tree(source, target, copied, on_file_copied); !done) return done;
    } else if (S_ISREG(st.st_mode)) {
      auto bytes = copy_regular_file(source, target);
      if (!bytes) return std::unexpected(bytes.error());
      copied += *bytes;
      // The callback gets the tree-wide total: files of 100 and 50 bytes, starting from 0, report
      // 100 and then 150.
      if (on_file_copied) on_file_copied(copied);
    }
    // Symbolic links, pipes, sockets and devices are left behind.
  }
  // An error left by the last increment of the listing is reported here.
  if (error) return failure(from, error);
  return {};
}

std::expected<void, std::string> flush_file_system(const fs::path& folder) {
  const int raw = file_calls().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (raw < 0) return failure_errno(folder, errno);
  UniqueFd fd(raw);
  // syncfs flushes the whole file system holding the descriptor, not just this folder.
  if (file_calls().syncfs(fd.get()) != 0) return failure_errno(folder, errno);
  return {};
}

}  // namespace core
