#pragma once
// The display's clipboard on GDK: read asynchronously, never by blocking or nesting the loop.
#include "host/clipboard.hpp"

namespace host::gtk {

class DisplayClipboard final : public Clipboard {
 public:
  void read_html(TextHandler done) override;
};

}  // namespace host::gtk
