/*
 * Implements the link-proof file operations. Each path is split into its names, and the folders
 * above the last name are opened one by one from "/" with descriptors that refuse links. The final
 * step then acts relative to that parent through the *at system calls. walk_to_parent and
 * open_parent supply the parent, and open_regular adds the regular-file and single-name checks
 * that the read and write functions rely on. copy_file chains read_file and write_file. Errors
 * turn errno into "{path}: {reason}" text through os_error, and descriptors are held in Fd objects
 * so that early returns close them.
 */
#include "anchored_fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace host::anchored {
namespace {

// Flags for stepping through folders: O_PATH opens a folder only as a place to resolve names from,
// O_DIRECTORY fails on anything that is not a folder, and O_NOFOLLOW makes a link in the way fail
// instead of being followed.
constexpr int kWalk = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// ELOOP here comes from O_NOFOLLOW meeting a link, so it gets its own wording; any other errno
// uses the system's text.
std::string os_error(const std::string& path, int error) {
  if (error == ELOOP)
    return fmt::format("{}: a link stands where a folder or file was checked", path);
  return fmt::format("{}: {}", path, std::strerror(error));
}

// Expects an absolute path: scanning starts after index 0 and empty names are skipped, so "/a//b/"
// gives {"a", "b"} and "/" gives nothing.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Descriptor of the folder holding the last component, plus that component's name for the *at call
// that follows.
struct Parent {
  Fd fd;
  std::string name;
};

// The folder that holds the path's last component, reached without following links; or errno.
std::expected<Parent, int> walk_to_parent(const std::string& path) {
  std::vector<std::string> parts = components(path);
  // Only "/" (or an empty string) has no names and so no parent; it is reported as a folder.
  if (parts.empty()) return std::unexpected(EISDIR);
  // The walk starts at the real root, so nothing is resolved against the working directory.
  Fd fd(::open("/", kWalk));
  if (fd.get() < 0) return std::unexpected(errno);
  // Every name but the last is opened as a folder; the last is left to the caller, which decides
  // whether to open, create, stat or remove it.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Fd next(::openat(fd.get(), parts[i].c_str(), kWalk));
    if (next.get() < 0) return std::unexpected(errno);
    // The move assignment swaps, so the previous folder's descriptor ends up in `next` and is
    // closed when `next` leaves scope at the end of the iteration.
    fd = std::move(next);
  }
  return Parent{std::move(fd), parts.back()};
}

// Same walk, with the errno turned into the "{path}: {reason}" text.
std::expected<Parent, std::string> open_parent(const std::string& path) {
  auto parent = walk_to_parent(path);
  if (!parent) return std::unexpected(os_error(path, parent.error()));
  return std::move(*parent);
}

// Opens the last component without following a link and refuses anything but a regular file, and
// for writing a file with more than one name.
std::expected<Fd, std::string> open_regular(const std::string& path, int flags, mode_t mode = 0) {
  auto parent = open_parent(path);
  if (!parent) return std::unexpected(parent.error());
  // Non-blocking so that a FIFO cannot hold the call; cleared again below.
  Fd fd(::openat(parent->fd.get(), parent->name.c_str(),
                 flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode));
  // O_NOFOLLOW makes a link at the last step fail here rather than open its target.
  if (fd.get() < 0) return std::unexpected(os_error(path, errno));
  struct stat info {};
  // fstat on the descriptor checks the very file that was opened, not whatever the name points to
  // by now.
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error(path, errno));
  // A folder opened read-only gets through openat, so it is refused here as EISDIR.
  if (S_ISDIR(info.st_mode)) return std::unexpected(os_error(path, EISDIR));
  // Sockets, devices and FIFOs are refused after the non-blocking open, before any read or write
  // could wait on them.
  if (!S_ISREG(info.st_mode)) return std::unexpected(fmt::format("{}: not a regular file", path));
  // A second name of a file elsewhere (a hard link planted in an allowed folder) would let a
  // write reach that file: only a file with this one name is written.
  if ((flags & O_ACCMODE) != O_RDONLY && info.st_nlink > 1)
    return std::unexpected(
        fmt::format("{}: the file has other names (hard links); it is not written", path));
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

// Loops because write may take fewer bytes than asked; each pass drops the written bytes from the
// front of the span, and EINTR retries without progress.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes,
                                           const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error(path, errno));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

namespace {

// Closes through release() so the Fd destructor does not close the number a second time, and
// reports close's own error, where a delayed write failure can surface.
std::expected<void, std::string> close_checked(Fd& fd, const std::string& path) {
  if (::close(fd.release()) != 0) return std::unexpected(os_error(path, errno));
  return {};
}

// Removes everything inside the folder `dir` without following links.
std::expected<void, std::string> empty_folder(int dir, const std::string& path) {
  // A second descriptor on the same folder is opened for listing, because closedir closes the one
  // fdopendir takes, while `dir` must stay open for the *at calls.
  int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::unexpected(os_error(path, errno));
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return std::unexpected(os_error(path, errno));
  }
  // Names are gathered and the stream closed before anything is removed, so deleting entries does
  // not disturb the reading.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  for (const std::string& name : names) {
    std::string child = path + "/" + name;
    struct stat info {};
    // Checked without following, so a link to a folder counts as a non-folder and is unlinked
    // itself, never descended into.
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected(os_error(child, errno));
    if (S_ISDIR(info.st_mode)) {
      // O_NOFOLLOW makes the open fail if the entry was swapped for a link between the stat and
      // the open.
      Fd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0) return std::unexpected(os_error(child, errno));
      // Depth-first: a subfolder must be emptied before AT_REMOVEDIR can remove it.
      if (auto emptied = empty_folder(sub.get(), child); !emptied) return emptied;
      if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0)
        return std::unexpected(os_error(child, errno));
    } else if (::unlinkat(dir, name.c_str(), 0) != 0) {
      return std::unexpected(os_error(child, errno));
    }
  }
  return {};
}

}  // namespace

// A negative value means nothing is owned (default-made or released), so nothing is closed.
Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<Fd, std::string> open_file(const std::string& path, int flags) {
  // O_TRUNC is held back from the open so that a special file, or a file with extra names, is
  // refused before anything is cut. Mode 0666 (less the umask) applies only when O_CREAT creates
  // the file.
  auto fd = open_regular(path, flags & ~O_TRUNC, 0666);
  if (!fd) return fd;
  // Only now, with the checks passed, is the file emptied.
  if ((flags & O_TRUNC) != 0 && ::ftruncate(fd->get(), 0) != 0)
    return std::unexpected(os_error(path, errno));
  return fd;
}

std::expected<Bytes, std::string> read_file(const std::string& path) {
  auto fd = open_regular(path, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  Bytes bytes;
  // Reads in 64 KiB chunks until read returns 0, so the whole file is taken whatever size it
  // reports.
  std::uint8_t buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error(path, errno));
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

std::expected<std::vector<DirEntry>, std::string> read_dir(const std::string& path) {
  Fd dir;
  // "/" has no parent to walk to, so it is opened directly.
  if (path == "/") {
    dir = Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } else {
    auto parent = open_parent(path);
    if (!parent) return std::unexpected(parent.error());
    // O_RDONLY rather than O_PATH, because the stream must be able to read the folder; O_NOFOLLOW
    // refuses a link at the last step.
    dir = Fd(::openat(parent->fd.get(), parent->name.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (dir.get() < 0) return std::unexpected(os_error(path, errno));
  // The DIR stream takes ownership and closedir closes it; if fdopendir fails, the number is
  // closed by hand.
  int raw = dir.release();
  DIR* stream = ::fdopendir(raw);
  if (stream == nullptr) {
    ::close(raw);
    return std::unexpected(os_error(path, errno));
  }
  std::vector<DirEntry> entries;
  while (dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    DirEntry out{std::string(name)};
    // Kinds come from a no-follow stat relative to the stream's folder; if that fails, the entry
    // is still listed with all three flags false.
    if (::fstatat(::dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      out.is_directory = S_ISDIR(info.st_mode);
      out.is_file = S_ISREG(info.st_mode);
      out.is_symlink = S_ISLNK(info.st_mode);
    }
    entries.push_back(std::move(out));
  }
  ::closedir(stream);
  // Sorted by name in byte order, so the result does not depend on the order the filesystem
  // returns.
  std::ranges::sort(entries, {}, &DirEntry::name);
  return entries;
}

std::expected<bool, std::string> exists(const std::string& path) {
  // "/" has no parent to stat it through, and it always exists.
  if (path == "/") return true;
  auto parent = walk_to_parent(path);
  // A missing folder on the way means the path does not exist; a link there is an error.
  if (!parent && (parent.error() == ENOENT || parent.error() == ENOTDIR)) return false;
  if (!parent) return std::unexpected(os_error(path, parent.error()));
  struct stat info {};
  // Not following the link means a dangling link still counts as existing.
  if (::fstatat(parent->fd.get(), parent->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    return true;
  // Only a missing last name means false; permission and other errors are reported.
  if (errno == ENOENT) return false;
  return std::unexpected(os_error(path, errno));
}

std::expected<void, std::string> write_file(const std::string& path,
                                            std::span<const std::uint8_t> bytes, WriteMode mode) {
  // Append keeps the content through O_APPEND; Truncate empties the file only after open_file's
  // checks. O_CREAT makes a missing file in either case.
  auto fd = open_file(path, O_WRONLY | O_CREAT | (mode == WriteMode::Append ? O_APPEND : O_TRUNC));
  if (!fd) return std::unexpected(fd.error());
  if (auto written = write_all(fd->get(), bytes, path); !written) return written;
  // The close result is returned, so a write error the kernel reports at close is not lost.
  return close_checked(*fd, path);
}

std::expected<void, std::string> make_dir(
    const std::string& path, bool recursive,
    const std::function<bool(const std::string&)>& may_create) {
  // Without recursion, only the last folder is made, and a missing parent fails in open_parent.
  if (!recursive) {
    auto parent = open_parent(path);
    if (!parent) return std::unexpected(parent.error());
    if (::mkdirat(parent->fd.get(), parent->name.c_str(), 0777) != 0)
      return std::unexpected(os_error(path, errno));
    return {};
  }
  Fd fd(::open("/", kWalk));
  if (fd.get() < 0) return std::unexpected(os_error("/", errno));
  std::string walked;
  // A missing folder is made only if may_create approves the path walked so far. For example, with
  // "/a" existing, making "/a/b/c" asks about "/a/b" and then "/a/b/c".
  for (const std::string& name : components(path)) {
    walked += "/" + name;
    Fd next(::openat(fd.get(), name.c_str(), kWalk));
    if (next.get() < 0 && errno == ENOENT) {
      if (!may_create(walked))
        return std::unexpected(
            fmt::format("{}: the folder {} does not exist and may not be created", path, walked));
      // EEXIST is accepted because the folder may appear between the failed open and mkdirat; the
      // open that follows checks what is actually there.
      if (::mkdirat(fd.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(os_error(walked, errno));
      next = Fd(::openat(fd.get(), name.c_str(), kWalk));
    }
    // Any other failure, such as a link or a file in the way, stops the walk with that folder's
    // path.
    if (next.get() < 0) return std::unexpected(os_error(walked, errno));
    fd = std::move(next);
  }
  return {};
}

std::expected<void, std::string> remove(const std::string& path, bool recursive) {
  auto parent = open_parent(path);
  if (!parent) return std::unexpected(parent.error());
  int dir = parent->fd.get();
  const char* name = parent->name.c_str();
  struct stat info {};
  // The entry itself is checked without following, so a link, even one to a folder, is unlinked as
  // a link.
  if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(os_error(path, errno));
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(dir, name, 0) != 0) return std::unexpected(os_error(path, errno));
    return {};
  }
  // Without recursive, a folder that is not empty fails at AT_REMOVEDIR with the system's error.
  if (recursive) {
    // Opened O_RDONLY because empty_folder must list it.
    Fd folder(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) return std::unexpected(os_error(path, errno));
    if (auto emptied = empty_folder(folder.get(), path); !emptied) return emptied;
  }
  if (::unlinkat(dir, name, AT_REMOVEDIR) != 0) return std::unexpected(os_error(path, errno));
  return {};
}

std::expected<void, std::string> rename(const std::string& from, const std::string& to) {
  auto source = open_parent(from);
  if (!source) return std::unexpected(source.error());
  auto target = open_parent(to);
  if (!target) return std::unexpected(target.error());
  // Both parents are reached without following links, and renameat moves the entry between them;
  // an error names the source path.
  if (::renameat(source->fd.get(), source->name.c_str(), target->fd.get(), target->name.c_str()) !=
      0)
    return std::unexpected(os_error(from, errno));
  return {};
}

// The whole file is read into memory and written with truncation, so the target gets the same link
// and single-name checks as any write.
std::expected<void, std::string> copy_file(const std::string& from, const std::string& to) {
  auto bytes = read_file(from);
  if (!bytes) return std::unexpected(bytes.error());
  return write_file(to, *bytes, WriteMode::Truncate);
}

std::expected<void, std::string> truncate(const std::string& path, std::uint64_t length) {
  // Opened without O_TRUNC, so the length is set only once the file has passed the regular-file
  // checks.
  auto fd = open_regular(path, O_WRONLY);
  if (!fd) return std::unexpected(fd.error());
  // ftruncate takes a signed off_t, so a length above its maximum cannot be passed and is refused
  // as EFBIG.
  if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return std::unexpected(os_error(path, EFBIG));
  if (::ftruncate(fd->get(), static_cast<off_t>(length)) != 0)
    return std::unexpected(os_error(path, errno));
  return close_checked(*fd, path);
}

}  // namespace host::anchored
