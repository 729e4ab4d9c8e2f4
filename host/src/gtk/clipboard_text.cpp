/*
 * Turns clipboard HTML bytes into UTF-8 text. encoding_of chooses the encoding from a byte order
 * mark, then a UTF-16 charset parameter, then the placement of zero bytes, and strips any mark it
 * finds. UTF-16 is decoded by from_utf16, and UTF-8 is repaired with g_utf8_make_valid.
 */
#include "clipboard_text.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace host::gtk {
namespace {

enum class Encoding { Utf8, Utf16Le, Utf16Be };

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// bytes is taken by reference so that a stripped byte order mark stays removed for the caller.
Encoding encoding_of(std::string_view& bytes, std::string_view mime_type) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    return Encoding::Utf8;
  }
  if (bytes.starts_with("\xFF\xFE")) {
    bytes.remove_prefix(2);
    return Encoding::Utf16Le;
  }
  if (bytes.starts_with("\xFE\xFF")) {
    bytes.remove_prefix(2);
    return Encoding::Utf16Be;
  }
  const std::string mime = lower_ascii(mime_type);
  const bool says_utf16 = mime.find("charset=utf-16") != std::string::npos;
  // Only "utf-16be" names the order outright; a bare "utf-16" only sets the fallback below.
  if (mime.find("charset=utf-16be") != std::string::npos) return Encoding::Utf16Be;
  // HTML starts with ASCII ("<"): a zero byte beside it shows UTF-16 and its byte order.
  if (bytes.size() >= 2 && bytes.size() % 2 == 0) {
    // "<\0h\0" begins with a nonzero byte and then a zero, so it is read as little-endian.
    if (bytes[0] != '\0' && bytes[1] == '\0') return Encoding::Utf16Le;
    if (bytes[0] == '\0' && bytes[1] != '\0') return Encoding::Utf16Be;
  }
  // When the zero bytes settle nothing, a UTF-16 charset means little-endian, and anything else
  // means UTF-8.
  return says_utf16 ? Encoding::Utf16Le : Encoding::Utf8;
}

void append_utf8(std::string& out, gunichar c) {
  // Six bytes is the most g_unichar_to_utf8 can write.
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

std::string from_utf16(std::string_view bytes, bool little_endian) {
  auto unit = [&](std::size_t i) -> gunichar {
    const auto a = static_cast<unsigned char>(bytes[i]),
               b = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? (b << 8 | a) : (a << 8 | b);
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const gunichar c = unit(2 * i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      const gunichar low = unit(2 * i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner becomes U+FFFD.
    append_utf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
  }
  if (bytes.size() % 2 != 0) append_utf8(out, 0xFFFD);  // half a code unit at the end
  return out;
}

}  // namespace

std::string clipboard_text_from_bytes(std::string_view bytes, std::string_view mime_type) {
  switch (encoding_of(bytes, mime_type)) {
    case Encoding::Utf16Le:
      return from_utf16(bytes, true);
    case Encoding::Utf16Be:
      return from_utf16(bytes, false);
    case Encoding::Utf8:
      break;
  }
  // Invalid UTF-8 sequences are replaced with U+FFFD.
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text = valid;
  g_free(valid);
  return text;
}

}  // namespace host::gtk
