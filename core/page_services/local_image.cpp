#include "core/page_services/local_image.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/page_services/image_signature.hpp"
#include "core/support/files.hpp"
#include "core/support/os_error.hpp"
#include "core/support/unique_fd.hpp"
#include "host/path_walk.hpp"

namespace core {
namespace {

// Standard base64 with padding, appended to `out`.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(group >> shift) & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kImageTypes{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
}};

std::optional<std::string_view> mime_type_of(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [known, mime] : kImageTypes) {
    if (known == lower) return mime;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> image_extension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  // A name whose only full stop leads it (".png") is a hidden file without an extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

namespace {

// Links on the way are followed (a link to a picture is read), but only links of the user or of
// the system: a link that another user planted in a shared folder must not lead the shell to the
// user's own files.
bool trusted_link(const struct stat& info) {
  return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// The file the path names, opened for reading: found by the one path walk, then opened with no
// link allowed on the way, so a link put in place after the walk makes the open fail instead of
// leading elsewhere. Non-blocking, so that a FIFO cannot hold the call. A descriptor or the error.
std::expected<int, std::string> open_image_file(const std::string& path) {
  std::string absolute = path;
  if (!path.starts_with('/')) {
    std::error_code error;
    absolute = (std::filesystem::current_path(error) / path).string();
    if (error) return std::unexpected(fmt::format("stat failed: {}", error.message()));
  }
  std::optional<std::string> refused;
  auto resolved = host::resolve_fs_path(
      absolute, host::LastLink::Follow,
      [&](const std::string& link, const struct stat& info) -> std::optional<std::string> {
        if (!trusted_link(info))
          refused = fmt::format("refused: the link {} belongs to another user", link);
        return refused;
      });
  if (refused) return std::unexpected(*refused);
  if (!resolved) return std::unexpected(fmt::format("stat failed: {}", resolved.error()));
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const auto fd =
      static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, resolved->c_str(), &how, sizeof how));
  if (fd < 0) return std::unexpected(fmt::format("stat failed: {}", os_error_text(errno)));
  return fd;
}

}  // namespace

std::expected<std::string, std::string> read_local_image_data_url(const std::string& path) {
  const std::optional<std::string_view> extension = image_extension(path);
  const std::optional<std::string_view> mime = extension ? mime_type_of(*extension) : std::nullopt;
  if (!mime)
    return std::unexpected(fmt::format("unsupported image ext: {}", extension.value_or("")));

  auto opened = open_image_file(path);
  if (!opened) return std::unexpected(opened.error());
  UniqueFd file(*opened);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0)
    return std::unexpected(fmt::format("stat failed: {}", os_error_text(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected("not a file");
  if (static_cast<std::uint64_t>(info.st_size) > kLocalImageLimit)
    return std::unexpected("file too large (>64MB)");

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  errno = 0;
  if (!read_exact(file.get(), bytes.data(), bytes.size()))
    return std::unexpected(
        fmt::format("read failed: {}",
                    errno != 0 ? os_error_text(errno) : std::string("the file ended early")));
  // An empty file tells nothing and is answered as the empty image it claims to be.
  if (!bytes.empty() && !has_image_signature(*mime, bytes))
    return std::unexpected(
        fmt::format("not an {} file: its content is not that image format", *mime));
  std::string url = fmt::format("data:{};base64,", *mime);
  append_base64(url, bytes);
  return url;
}

}  // namespace core
