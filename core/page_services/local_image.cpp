#include "core/page_services/local_image.hpp"

#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <utility>

#include "core/support/files.hpp"
#include "core/support/os_error.hpp"

namespace core {
namespace {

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

std::expected<std::string, std::string> read_local_image_data_url(const std::string& path) {
  const std::optional<std::string_view> extension = image_extension(path);
  const std::optional<std::string_view> mime = extension ? mime_type_of(*extension) : std::nullopt;
  if (!mime)
    return std::unexpected(fmt::format("unsupported image ext: {}", extension.value_or("")));

  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::unexpected(fmt::format("stat failed: {}", os_error_text(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected("not a file");
  if (static_cast<std::uint64_t>(info.st_size) > kLocalImageLimit)
    return std::unexpected("file too large (>64MB)");

  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(fmt::format("read failed: {}", bytes.error()));
  gchar* encoded = g_base64_encode(bytes->data(), bytes->size());
  bytes->clear();
  bytes->shrink_to_fit();  // up to 64 MiB that the answer no longer needs
  std::string url = fmt::format("data:{};base64,", *mime);
  url += encoded;
  g_free(encoded);
  return url;
}

}  // namespace core
