#pragma once
// The HTML that another program put on the clipboard, for a paste that holds images.
#include <expected>
#include <functional>
#include <string>

#include "host/clipboard.hpp"

namespace core {

// `done` gets the HTML without the line feeds at its end (a carriage return stays), the empty
// text when there is none, or the error of the read. Never blocks: `done` runs later, on the
// main thread.
void read_clipboard_html(host::Clipboard& clipboard,
                         std::function<void(std::expected<std::string, std::string>)> done);

}  // namespace core
