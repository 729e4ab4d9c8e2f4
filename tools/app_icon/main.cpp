// Renders the application icon (a rounded indigo tile with a white "Q") as a PNG of any size, for
// the icon theme of an installed application. The same figure as the 32 x 32 window icon, drawn
// from its shapes in a 32-unit square with 4 x 4 supersampling so larger sizes stay smooth.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Colour {
  double r, g, b, a;
};

// The figure at one point of the 32-unit square: transparent, indigo or white.
Colour figure_at(double x, double y) {
  constexpr double radius = 7.5, size = 32.0;
  double cx = x < radius ? radius : (x > size - radius ? size - radius : x);
  double cy = y < radius ? radius : (y > size - radius ? size - radius : y);
  if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) return {0, 0, 0, 0};
  double dx = x - 16.0, dy = y - 15.0;
  double d2 = dx * dx + dy * dy;
  bool ring = d2 >= 7.0 * 7.0 && d2 <= 10.5 * 10.5;
  double diagonal = x - y;
  bool tail =
      x >= 18.0 && x <= 26.0 && y >= 20.0 && y <= 28.0 && diagonal >= -3.5 && diagonal <= 0.5;
  if (ring || tail) return {255, 255, 255, 255};
  return {79, 70, 229, 255};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: app_icon SIZE OUT.png\n");
    return 2;
  }
  int size = std::atoi(argv[1]);
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "app_icon: size must lie between 16 and 1024\n");
    return 2;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  constexpr int kSamples = 4;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          double x = (px + (sx + 0.5) / kSamples) * 32.0 / size;
          double y = (py + (sy + 0.5) / kSamples) * 32.0 / size;
          Colour c = figure_at(x, y);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      guchar* out = pixels + py * stride + px * 4;
      // Colours are averaged weighted by coverage, so edges do not darken.
      out[0] = static_cast<guchar>(a > 0 ? r / a + 0.5 : 0);
      out[1] = static_cast<guchar>(a > 0 ? g / a + 0.5 : 0);
      out[2] = static_cast<guchar>(a > 0 ? b / a + 0.5 : 0);
      out[3] = static_cast<guchar>(a / (kSamples * kSamples) + 0.5);
    }
  }
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(pixbuf, argv[2], "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::fprintf(stderr, "app_icon: %s\n", error != nullptr ? error->message : "could not save");
    if (error != nullptr) g_error_free(error);
    return 1;
  }
  return 0;
}
