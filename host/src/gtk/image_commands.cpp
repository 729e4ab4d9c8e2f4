// The image group: images the page makes from RGBA pixels, from PNG, JPEG or ICO bytes, or from
// such a file, held as resources of its window.
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "../common/anchored_fs.hpp"
#include "../common/fs_scope.hpp"
#include "../common/resource_arg.hpp"
#include "command_support.hpp"
#include "image.hpp"
#include "plugin_groups.hpp"

namespace host::gtk {
namespace {

// No image file the decoders take is this large; a larger one is not read into memory.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;

void answer_image(CommandMessage& m, std::expected<std::shared_ptr<Image>, std::string> image) {
  if (!image) return m.resolver.reject(fmt::format("{}: {}", m.name, image.error()));
  if (m.app == nullptr) return m.resolver.reject(fmt::format("{}: no application", m.name));
  m.resolver.resolve(m.app->resources().add(m.window_label, std::move(*image)));
}

// {rgba: [byte], width, height}
void new_image(CommandMessage& m, const PluginScopes&) {
  auto rgba = read_byte_array_arg(m, "rgba");
  if (!rgba) return m.resolver.reject(rgba.error());
  auto width = read_u32_arg(m, "width");
  if (!width) return m.resolver.reject(width.error());
  auto height = read_u32_arg(m, "height");
  if (!height) return m.resolver.reject(height.error());
  answer_image(m, Image::from_rgba(std::move(*rgba), *width, *height));
}

// {bytes: [byte]}, or the file's bytes as a raw body.
void from_bytes(CommandMessage& m, const PluginScopes&) {
  if (const auto* body = std::get_if<Bytes>(&m.payload))
    return answer_image(m, Image::decode(*body));
  auto bytes = read_byte_array_arg(m, "bytes");
  if (!bytes) return m.resolver.reject(bytes.error());
  answer_image(m, Image::decode(*bytes));
}

// {path}: an absolute path; only a regular file that holds an image is read.
void from_path(CommandMessage& m, const PluginScopes&) {
  auto raw = read_string_arg(m, "path");
  if (!raw) return m.resolver.reject(raw.error());
  auto path = resolve_fs_path(*raw, LastLink::Follow);
  if (!path) return m.resolver.reject(fmt::format("{}: {}", m.name, path.error()));
  std::error_code error;
  if (auto size = std::filesystem::file_size(*path, error); !error && size > kMaxFileBytes)
    return m.resolver.reject(fmt::format("{}: {}: larger than the {} MiB an image file may have",
                                         m.name, *raw, kMaxFileBytes >> 20));
  auto bytes = anchored::read_file(*path);
  if (!bytes) return m.resolver.reject(fmt::format("{}: {}", m.name, bytes.error()));
  answer_image(m, Image::decode(*bytes));
}

void rgba(CommandMessage& m, const PluginScopes&) {
  auto image = read_resource_arg<Image>(m);
  if (!image) return m.resolver.reject(image.error());
  m.resolver.resolve_bytes((*image)->rgba());
}

void size(CommandMessage& m, const PluginScopes&) {
  auto image = read_resource_arg<Image>(m);
  if (!image) return m.resolver.reject(image.error());
  m.resolver.resolve(Json{{"height", (*image)->height()}, {"width", (*image)->width()}});
}

constexpr PluginCommand kImage[] = {
    {"plugin:image|from_bytes", from_bytes, PluginRuns::Task},
    {"plugin:image|from_path", from_path, PluginRuns::Task},
    {"plugin:image|new", new_image, PluginRuns::Task},
    {"plugin:image|rgba", rgba},
    {"plugin:image|size", size},
};

}  // namespace

PluginGroup image_plugin_commands() { return kImage; }

}  // namespace host::gtk
