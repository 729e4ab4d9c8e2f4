/*
 * Checks that host::mime_type_for picks a content type from the extension of the last path
 * segment, compares it case-insensitively, labels precompressed files by their compression, and
 * falls back to application/octet-stream when no known extension ends the path.
 */
#include <gtest/gtest.h>

#include "host/assets.hpp"

namespace {

// Only the last segment counts ("/dir.js/README" is unknown), and the extension must match whole
// ("/index.html5" and "/index." are unknown). Case is ignored ("/Photo.JPG"). A .gz or .br file
// gets its compression type rather than the type of the file inside it.
TEST(MimeTypeFor, ByExtensionOfTheLastPathSegment) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-3f9a1c2b.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index-1a2b.css", "text/css; charset=utf-8"},
      {"/feature-tour/4.0/manifest.json", "application/json"},
      {"/assets/index.js.map", "application/json"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/favicon.svg", "image/svg+xml"},
      {"/icon-192.png", "image/png"},
      {"/feature-tour/4.0/en/01.jpg", "image/jpeg"},
      {"/photo.jpeg", "image/jpeg"},
      {"/bg/spring.webp", "image/webp"},
      {"/favicon.ico", "image/x-icon"},
      {"/assets/KaTeX_Main-Regular.woff", "font/woff"},
      {"/assets/KaTeX_Main-Regular.woff2", "font/woff2"},
      {"/assets/KaTeX_Main-Regular.ttf", "font/ttf"},
      {"/assets/ocr.wasm", "application/wasm"},
      {"/robots.txt", "text/plain; charset=utf-8"},
      // Precompressed siblings are served as the files they are.
      {"/assets/index.js.gz", "application/gzip"},
      {"/assets/index.js.br", "application/x-brotli"},
      {"/INDEX.HTML", "text/html; charset=utf-8"},
      {"/Photo.JPG", "image/jpeg"},
      {"index.html", "text/html; charset=utf-8"},
      // No known extension.
      {"/assets/blob.bin", "application/octet-stream"},
      {"/LICENSE", "application/octet-stream"},
      {"/.htaccess", "application/octet-stream"},
      {"/dir.js/README", "application/octet-stream"},
      {"/index.", "application/octet-stream"},
      {"/index.html5", "application/octet-stream"},
      {"/", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  // The path is printed with any mismatch so that the failing row can be found.
  for (const auto& [path, type] : cases) EXPECT_EQ(host::mime_type_for(path), type) << path;
}

}  // namespace
