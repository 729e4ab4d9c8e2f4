#pragma once
// Whether a file's first bytes are the image format its name claims: a file is answered as an
// image only when it is one, so no text file or key leaves the machine dressed as a picture.
#include <cstdint>
#include <span>
#include <string_view>

namespace core {

// `mime` is one of the types of `read_local_image_file` ("image/png" ...). SVG, being text, is
// recognised by its first element: <svg after an optional BOM, blanks, XML declaration, comments
// and doctype.
bool has_image_signature(std::string_view mime, std::span<const std::uint8_t> bytes);

}  // namespace core
