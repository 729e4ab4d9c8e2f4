/*
 * Builds image resources from raw RGBA bytes or from PNG, JPEG or ICO bytes decoded by a GdkPixbuf
 * loader. Decoding first checks the size the header claims, so an oversized picture is refused
 * before the loader allocates for it. It then packs the decoded rows into RGBA and ends in
 * from_rgba, which checks the limits and byte count again. The texture is made lazily and released
 * on the main thread.
 */
#include "image.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "image_header.hpp"
#include "main_thread.hpp"

namespace host::gtk {
namespace {

bool too_large(long long width, long long height) {
  // The product is reached only when both sides are at most kMaxSide, so it cannot overflow; 8192
  // x 8192 is exactly kMaxPixels and is taken.
  return width > Image::kMaxSide || height > Image::kMaxSide || width * height > Image::kMaxPixels;
}

// Frees whatever GError a failed call left when the scope ends, on every return path.
struct Error {
  GError* error = nullptr;
  ~Error() { g_clear_error(&error); }
};

}  // namespace

std::expected<std::shared_ptr<Image>, std::string> Image::from_rgba(Bytes rgba, long long width,
                                                                    long long height) {
  if (width <= 0 || height <= 0)
    return std::unexpected(fmt::format("an image of {} x {} pixels has no pixels", width, height));
  if (too_large(width, height))
    return std::unexpected(fmt::format(
        "an image of {} x {} pixels is larger than the {} pixels a side and {} pixels in all "
        "that are taken",
        width, height, kMaxSide, kMaxPixels));
  // Safe after the limit checks: at most 64 Mi pixels times 4 is 256 MiB.
  auto expected = static_cast<std::size_t>(width * height * 4);
  if (rgba.size() != expected)
    return std::unexpected(fmt::format("an RGBA image of {} x {} pixels needs {} bytes, not {}",
                                       width, height, expected, rgba.size()));
  // The constructor is private, so std::make_shared cannot reach it.
  return std::shared_ptr<Image>(
      new Image(std::move(rgba), static_cast<int>(width), static_cast<int>(height)));
}

std::expected<std::shared_ptr<Image>, std::string> Image::decode(
    std::span<const std::uint8_t> bytes) {
  const std::string format(image_format(bytes));
  if (format.empty()) return std::unexpected("the bytes are not a PNG, JPEG or ICO image");
  auto claimed = claimed_size(format, bytes);
  if (!claimed)
    return std::unexpected(fmt::format("the {} image cannot be read: its header is cut", format));
  if (too_large(claimed->width, claimed->height))
    return std::unexpected(fmt::format(
        "the {} image claims {} x {} pixels, more than the {} a side and {} in all that are taken",
        format, claimed->width, claimed->height, kMaxSide, kMaxPixels));
  Error e;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format.c_str(), &e.error);
  if (loader == nullptr)
    return std::unexpected(fmt::format("no {} decoder: {}", format, e.error->message));
  bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &e.error);
  // When the write has already failed, its message stays in `e` and the close reports into this
  // holder instead, since a GError must be empty when passed in.
  Error closing;
  bool closed = gdk_pixbuf_loader_close(loader, written ? &e.error : &closing.error);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns its pixbuf; this copy with an alpha channel is ours and always has 4 bytes per
  // pixel.
  if (pixbuf != nullptr) pixbuf = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);  // a new one
  g_object_unref(loader);
  if (pixbuf == nullptr)
    return std::unexpected(fmt::format("the {} image cannot be read: {}", format,
                                       e.error != nullptr ? e.error->message : "no picture in it"));
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  Bytes rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Rows are copied one at a time because the rowstride may include padding beyond width * 4.
  for (int row = 0; row < height; ++row)
    std::memcpy(rgba.data() + static_cast<std::size_t>(row) * width * 4,
                pixels + static_cast<std::ptrdiff_t>(row) * stride,
                static_cast<std::size_t>(width) * 4);
  g_object_unref(pixbuf);
  // The decoded size can differ from the claimed one, so the limits are checked again here.
  return from_rgba(std::move(rgba), width, height);
}

Image::~Image() {
  // The pointer is captured by value because the Image is gone by the time queued work runs.
  if (texture_ != nullptr) run_on_main([texture = texture_] { g_object_unref(texture); });
}

GdkTexture* Image::texture() {
  if (texture_ == nullptr) {
    // The texture keeps its own reference to the pixel bytes, so this one is dropped at once.
    GBytes* pixels = g_bytes_new(rgba_.data(), rgba_.size());
    texture_ = gdk_memory_texture_new(width_, height_, GDK_MEMORY_R8G8B8A8, pixels,
                                      static_cast<gsize>(width_) * 4);
    g_bytes_unref(pixels);
  }
  return texture_;
}

}  // namespace host::gtk
