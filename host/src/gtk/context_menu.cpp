/*
 * Trims WebKit's right-click menu to its editing items and, in rich text being edited, appends the
 * application's own items. edit_only_context_menu connects one handler per view. That handler
 * calls shape_context_menu on each menu before it is shown. Each appended item activates one
 * shared GSimpleAction. The action carries a MenuOwner, which tells whose page gets the chosen id.
 * The rich-text check reads WebKit's menu before keep_editing_items removes anything from it.
 */
#include "context_menu.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "app.hpp"
#include "menu.hpp"
#include "page_menus.hpp"

namespace host::gtk {
namespace {

// Any stock action not listed here is removed, and so is any item whose stock action is none of
// these.
constexpr std::array kEditingActions{
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU,
    WEBKIT_CONTEXT_MENU_ACTION_BOLD,
    WEBKIT_CONTEXT_MENU_ACTION_ITALIC,
    WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE,
    WEBKIT_CONTEXT_MENU_ACTION_OUTLINE,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
    // The media element's own controls act on it in place.
    WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY,
    WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE,
    WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE,
    WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS,
    WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP,
    // Only offered where the inspector is on (debug builds).
    WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
};

// This is a linear search of the list for each menu item.
bool is_editing(WebKitContextMenuAction action) {
  return std::ranges::find(kEditingActions, action) != kEditingActions.end();
}

// WebKit offers to paste as plain text only where rich text is edited (a contenteditable, not a
// one-line field): the hit test result itself does not tell the two apart.
bool edits_rich_text(WebKitContextMenu* menu) {
  // Only top-level items are looked at, so a paste-as-plain-text item inside a submenu does not
  // count.
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    if (webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(node->data)) ==
        WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT)
      return true;
  }
  return false;
}

// Whose page a choice of the view's menu goes to.
struct MenuOwner {
  // The owner holds the App only by reference, so the App must outlive the view's action.
  App& app;
  std::string window_label;
};

// The id is the string target that shape_context_menu gave the entry. It goes to the window named
// in the owner, whichever window is focused.
void on_item_chosen(GSimpleAction*, GVariant* id, gpointer data) {
  const auto* owner = static_cast<const MenuOwner*>(data);
  owner->app.emit_to_window(owner->window_label, kMenuEvent,
                            Json(g_variant_get_string(id, nullptr)));
}

// This is the destroy notify of the action's "owner" data, so the MenuOwner is freed when the
// action drops that data.
void forget_owner(gpointer data) { delete static_cast<MenuOwner*>(data); }

// The signal connection holds the action's first reference; this releases it when the handler is
// disconnected or the view goes away.
void drop_action(gpointer action, GClosure*) { g_object_unref(action); }

// This runs for every right-click. The owner is read back from the action because the signal only
// passes the action.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*,
                         gpointer action) {
  const auto* owner = static_cast<const MenuOwner*>(g_object_get_data(G_OBJECT(action), "owner"));
  shape_context_menu(menu, owner->app.app_menu().rich_text_items(), G_ACTION(action));
  // TRUE: nothing is shown.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

// Separators are held back until a kept item follows them. For example, [Back, sep, Cut, Copy,
// sep, Reload, sep, Paste] becomes [Cut, Copy, sep, Paste]. The first sep goes because no item was
// kept before it. The second waits and survives. Reload goes without clearing the waiting sep, so
// the third sep is a duplicate and goes too.
void keep_editing_items(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> gone;
  bool after_item = false;  // a separator only between two kept groups
  WebKitContextMenuItem* pending_separator = nullptr;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!after_item || pending_separator != nullptr) {
        gone.push_back(item);
      } else {
        pending_separator = item;
      }
      continue;
    }
    if (!is_editing(webkit_context_menu_item_get_stock_action(item))) {
      gone.push_back(item);
      continue;
    }
    // A kept item's submenu is trimmed the same way; the item stays even if its submenu ends up
    // empty.
    if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item))
      keep_editing_items(submenu);
    after_item = true;
    pending_separator = nullptr;
  }
  // A separator with no kept item after it would end the menu, so it goes.
  if (pending_separator != nullptr) gone.push_back(pending_separator);
  // Items are removed only after the walk, so the GList being followed is not changed under it.
  for (WebKitContextMenuItem* item : gone) webkit_context_menu_remove(menu, item);
}

void shape_context_menu(WebKitContextMenu* menu, std::span<const CustomItem> rich_text_items,
                        GAction* action) {
  const bool rich_text = edits_rich_text(menu);
  keep_editing_items(menu);
  if (!rich_text || rich_text_items.empty()) return;
  // The separator is added only when editing items remain, so the menu never starts with one.
  if (webkit_context_menu_get_n_items(menu) > 0)
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  for (const CustomItem& item : rich_text_items) {
    WebKitContextMenuItem* entry = webkit_context_menu_item_new_from_gaction(
        action, label_text(item.caption).c_str(), g_variant_new_string(item.id.c_str()));
    webkit_context_menu_append(menu, entry);
  }
}

// Ownership runs view connection to action to MenuOwner. drop_action releases the action, and
// forget_owner frees the owner with the action's data.
void edit_only_context_menu(WebKitWebView* view, App& app, std::string window_label) {
  // The items' action belongs to the view's handler and holds whose page a choice goes to; only
  // WebKit's menu activates it.
  GSimpleAction* action = g_simple_action_new("quorix-context-item", G_VARIANT_TYPE_STRING);
  auto* owner = new MenuOwner{app, std::move(window_label)};
  g_object_set_data_full(G_OBJECT(action), "owner", owner, forget_owner);
  g_signal_connect(action, "activate", G_CALLBACK(on_item_chosen), owner);
  g_signal_connect_data(view, "context-menu", G_CALLBACK(on_context_menu), action, drop_action,
                        GConnectFlags(0));
}

}  // namespace host::gtk
