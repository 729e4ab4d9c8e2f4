#pragma once
// The system clipboard, read without blocking: the answer comes later, on the main thread.
#include <expected>
#include <functional>
#include <string>

namespace host {

class Clipboard {
 public:
  // The text, or why the clipboard could not be read.
  using TextHandler = std::function<void(std::expected<std::string, std::string>)>;

  virtual ~Clipboard() = default;

  // The HTML flavour ("text/html" with any charset; UTF-16 is converted) as UTF-8 text, ill-formed
  // sequences replaced by U+FFFD; the empty text when the clipboard holds no HTML. May be called
  // from any thread; `done` runs once, on the main thread.
  virtual void read_html(TextHandler done) = 0;
};

}  // namespace host
