#include "host/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <utility>

namespace host {

std::optional<std::string> decompress_asset(const Asset& asset) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  const std::uint8_t* next_in = asset.brotli.data();
  std::size_t available_in = asset.brotli.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_ERROR;
  std::string bytes;
  // The recorded size is the whole output: no zero fill, no growth; a stream that wants to
  // write past it, ends before it, or leaves input unread is damaged.
  bytes.resize_and_overwrite(asset.size, [&](char* out, std::size_t size) {
    auto* next_out = reinterpret_cast<std::uint8_t*>(out);
    std::size_t available_out = size;
    result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    return size - available_out;
  });
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || bytes.size() != asset.size) {
    return std::nullopt;
  }
  return bytes;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain; charset=utf-8"},
      // Precompressed siblings are files of their own here, not a content encoding.
      {"gz", "application/gzip"},
      {"br", "application/x-brotli"},
  }};
  constexpr std::string_view kUnknown = "application/octet-stream";

  const std::string_view name = path.substr(path.rfind('/') + 1);  // npos + 1 == 0
  const std::size_t dot = name.rfind('.');
  // No dot, or only a leading one (".htaccess"): no extension.
  if (dot == std::string_view::npos || dot == 0) return kUnknown;
  const std::string_view ext = name.substr(dot + 1);
  for (const auto& [known, type] : kTypes) {
    if (std::ranges::equal(ext, known, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return type;
    }
  }
  return kUnknown;
}

}  // namespace host
