#pragma once
// Spelling checked as the user types in the page's editable text, by WebKit's checker (Enchant
// with the system's Hunspell dictionaries). The page speaks English or Chinese; Debian has no
// Chinese dictionary (and Chinese has no spelling to check word by word), so both check the
// English words of a note against American English ("hunspell-en-us").
#include <webkit/webkit.h>

namespace host::gtk {

// Turns spell checking on for the view's web context. Main thread.
void check_spelling(WebKitWebView* view);

}  // namespace host::gtk
