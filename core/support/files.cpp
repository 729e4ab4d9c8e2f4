/*
 * Reads and writes whole files through raw descriptors. Writes go through file_calls(), so a test
 * can record them, while reads call the operating system directly. append_file_bytes is the reader
 * the others build on: read_file_bytes turns its errno into text, and read_utf8_file also rejects
 * invalid UTF-8. write_whole_file opens the file and hands the descriptor to write_all_and_close,
 * which owns it from then on.
 */
#include "core/support/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/support/file_calls.hpp"
#include "core/support/os_error.hpp"
#include "core/support/unique_fd.hpp"
#include "core/support/utf8.hpp"

namespace core {

int write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // A short write returns fewer bytes than asked, and the next call starts at the first
    // unwritten byte. Example: for 10 bytes, if write returns 6, the next call writes bytes 6 to
    // 9.
    const ssize_t n = file_calls().write(fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

bool read_exact(int fd, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // n == 0 is end of file before `size` bytes arrived and counts as failure.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int append_file_bytes(const std::filesystem::path& file, std::vector<std::uint8_t>& buffer) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  struct stat st {};
  int error = ::fstat(fd.get(), &st) == 0 ? 0 : errno;
  const std::size_t start = buffer.size();
  std::size_t filled = 0;
  // A failed fstat skips both loops and returns its errno. A reported size of 0 skips straight to
  // the open-ended loop below.
  if (error == 0 && st.st_size > 0) {
    buffer.resize(start + static_cast<std::size_t>(st.st_size));
    while (start + filled < buffer.size()) {
      const ssize_t n =
          ::read(fd.get(), buffer.data() + start + filled, buffer.size() - start - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      filled += static_cast<std::size_t>(n);
    }
    // Shrinks the buffer back to what was actually read when the file ended early, so it never
    // keeps zero bytes that were not read.
    buffer.resize(start + filled);
  }
  // The size was only a first guess: read on to the end in case the file grew meanwhile.
  std::uint8_t more[16 * 1024];
  while (error == 0) {
    const ssize_t n = ::read(fd.get(), more, sizeof more);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    buffer.insert(buffer.end(), more, more + n);
  }
  // On a read error, the bytes read so far stay appended to the buffer.
  return error;
}

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(
    const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  if (const int error = append_file_bytes(path, bytes)) {
    return std::unexpected(os_error_text(error));
  }
  return bytes;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  if (append_file_bytes(path, bytes) != 0) return std::nullopt;
  std::string text(bytes.begin(), bytes.end());
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::error_code write_all_and_close(int raw_fd, std::string_view text) {
  UniqueFd fd(raw_fd);
  const int write_error = write_all(fd.get(), text.data(), text.size());
  const int close_error = fd.close();
  // The write error takes precedence over the close error, but a close error alone still fails the
  // call.
  if (const int error = write_error ? write_error : close_error) {
    return {error, std::generic_category()};
  }
  return {};
}

std::error_code write_whole_file(const std::filesystem::path& path, std::string_view text) {
  // O_TRUNC empties the file first, so a failure part way leaves it truncated and partly written,
  // unlike replace_file_durably.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {errno, std::generic_category()};
  return write_all_and_close(fd, text);
}

std::error_code create_dir_all(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return error;
}

}  // namespace core
