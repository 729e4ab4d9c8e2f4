/*
 * Enables WebKit's spell checker for a view's context, with American English.
 */
#include "spelling.hpp"

namespace host::gtk {

void check_spelling(WebKitWebView* view) {
  WebKitWebContext* context = webkit_web_view_get_context(view);
  // Later calls for the same context stop here, so the languages are set once.
  if (webkit_web_context_get_spell_checking_enabled(context)) return;
  static const gchar* const kLanguages[] = {"en_US", nullptr};
  webkit_web_context_set_spell_checking_languages(context, kLanguages);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace host::gtk
