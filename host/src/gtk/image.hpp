#pragma once
// Images a page makes (image new, from_bytes, from_path) and holds as resources of its window: the
// pixels as RGBA rows, usable as menu item icons and as a window's icon.
#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <span>
#include <string>

#include "host/command.hpp"
#include "host/resources.hpp"

namespace host::gtk {

class Image final : public Resource {
 public:
  static constexpr std::string_view kKind = "image";
  // The largest image taken: 16384 pixels a side and 64 Mi pixels (256 MiB of RGBA) in all.
  static constexpr int kMaxSide = 16384;
  static constexpr long long kMaxPixels = 64LL << 20;

  // `rgba` must hold width * height * 4 bytes; the sizes must be within the limits.
  static std::expected<std::shared_ptr<Image>, std::string> from_rgba(Bytes rgba, long long width,
                                                                      long long height);
  // PNG, JPEG or ICO file contents; anything else is refused before any decoder sees it.
  static std::expected<std::shared_ptr<Image>, std::string> decode(
      std::span<const std::uint8_t> bytes);

  ~Image() override;
  std::string_view kind() const override { return kKind; }
  const Bytes& rgba() const noexcept { return rgba_; }
  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  // The image as a texture, made on first use (main thread).
  GdkTexture* texture();

 private:
  Image(Bytes rgba, int width, int height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}
  const Bytes rgba_;
  const int width_;
  const int height_;
  GdkTexture* texture_ = nullptr;
};

}  // namespace host::gtk
