/*
 * Checks a byte buffer against the leading bytes of its claimed MIME type. SVG instead goes
 * through svg_root, which skips an XML prolog before looking for the root tag. An unlisted type
 * never matches.
 */
#include "core/page_services/image_signature.hpp"

#include <initializer_list>

namespace core {
namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  // Views the bytes as chars without copying, so string_view prefix tests work; the view lives
  // only as long as `bytes`.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes)
    if (text.starts_with(prefix)) return true;
  return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first element of an XML text is <svg ...>.
bool svg_root(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (;;) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    std::string_view end;
    if (text.starts_with("<?"))
      end = "?>";
    else if (text.starts_with("<!--"))
      end = "-->";
    else if (text.starts_with("<!DOCTYPE") || text.starts_with("<!doctype"))
      end = ">";
    else
      break;
    const auto at = text.find(end);
    // An unterminated declaration, comment or doctype leaves no root element to find.
    if (at == std::string_view::npos) return false;
    text.remove_prefix(at + end.size());
  }
  // The fifth character must end the tag name, so "<svgx" is rejected; "<svg" alone fails the size
  // test.
  return text.starts_with("<svg") && text.size() > 4 &&
         (is_blank(text[4]) || text[4] == '>' || text[4] == '/');
}

}  // namespace

bool has_image_signature(std::string_view mime, std::span<const std::uint8_t> bytes) {
  const std::string_view text = as_text(bytes);
  if (mime == "image/png") return text.starts_with("\x89PNG\r\n\x1A\n");
  if (mime == "image/jpeg") return text.starts_with("\xFF\xD8\xFF");
  if (mime == "image/gif") return starts_with_any(text, {"GIF87a", "GIF89a"});
  if (mime == "image/bmp") return text.starts_with("BM");
  if (mime == "image/tiff")
    return starts_with_any(text, {std::string_view("II*\0", 4), std::string_view("MM\0*", 4)});
  if (mime == "image/webp")
    return text.size() >= 12 && text.starts_with("RIFF") && text.substr(8, 4) == "WEBP";
  if (mime == "image/svg+xml") return svg_root(text);
  return false;
}

}  // namespace core
