#pragma once
// Clipboard bytes as UTF-8 text. Programs offer HTML in UTF-8 or, some browsers, in UTF-16: the
// charset of the MIME type, a byte-order mark, or zero bytes between ASCII letters tell which.
#include <string>
#include <string_view>

namespace host::gtk {

// Text with every ill-formed sequence (and every lone UTF-16 surrogate) replaced by U+FFFD; a
// leading byte-order mark is dropped.
std::string clipboard_text_from_bytes(std::string_view bytes, std::string_view mime_type);

}  // namespace host::gtk
