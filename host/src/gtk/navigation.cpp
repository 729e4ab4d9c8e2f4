#include "navigation.hpp"

#include <gio/gio.h>

#include "app_origin.hpp"

namespace host::gtk {
namespace {

// Asynchronous, so the window never waits for the handler to start; a failure (no handler for
// the scheme) is dropped like other errors of window operations.
void open_with_default_handler(const char* uri) {
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own handling
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) uri = "";
  switch (judge_navigation(uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                           webkit_navigation_action_is_user_gesture(action))) {
    case NavigationVerdict::Follow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::HandOver:
      webkit_policy_decision_ignore(decision);
      open_with_default_handler(uri);
      break;
    case NavigationVerdict::Drop:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

}  // namespace

void keep_on_app_origin(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace host::gtk
