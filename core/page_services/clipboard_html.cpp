/*
 * Passes the host clipboard's HTML read on to `done`, trimming trailing line feeds; a read error
 * passes through unchanged.
 */
#include "core/page_services/clipboard_html.hpp"

#include <utility>

namespace core {

void read_clipboard_html(host::Clipboard& clipboard,
                         std::function<void(std::expected<std::string, std::string>)> done) {
  clipboard.read_html([done = std::move(done)](std::expected<std::string, std::string> html) {
    if (html) {
      const auto end = html->find_last_not_of('\n');
      // Text made only of line feeds gives npos and is erased whole.
      html->erase(end == std::string::npos ? 0 : end + 1);
    }
    done(std::move(html));
  });
}

}  // namespace core
