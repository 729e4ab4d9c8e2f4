// The web view's right-click menu keeps only editing items and adds the application's items where
// rich text is edited, and a window's kept size and place are fitted to the monitors there are at
// the next start. No display needed.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "host/src/gtk/context_menu.hpp"
#include "host/src/gtk/window_geometry.hpp"

namespace {

using host::gtk::SavedGeometry;
using host::gtk::ScreenRect;

// The result lists each item's stock action in menu order. The expected lists depend on separators
// reading back as NO_ACTION and the application's items as CUSTOM.
std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> actions;
  // The loop only walks the menu's item list and frees nothing.
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next)
    actions.push_back(
        webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(node->data)));
  return actions;
}

// NO_ACTION stands for a separator here, because a separator has no stock action of its own. The
// caller owns the returned menu and must unref it.
WebKitContextMenu* menu_of(std::initializer_list<WebKitContextMenuAction> actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (WebKitContextMenuAction action : actions) {
    webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  }
  return menu;
}

// The menus are those WebKit offers (as seen in its context-menu signal) for each place.
TEST(ContextMenu, BrowserItemsGoEditingItemsStayTheLinkItemFollowsOnlyInRichText) {
  // These are the actions that separators and application-added items read back as, so the
  // expected lists can write them as sep and own.
  constexpr auto sep = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
  constexpr auto own = WEBKIT_CONTEXT_MENU_ACTION_CUSTOM;
  struct Case {
    const char* name;
    std::initializer_list<WebKitContextMenuAction> menu;
    std::vector<WebKitContextMenuAction> kept;
  };
  // Browser items (navigation, reload, opening or downloading links, opening images) are dropped,
  // and editing and spelling items stay in their order. A separator that would stand doubled or
  // last is dropped too: in the link case, "sep, sep, GO_BACK, sep" shrinks to one sep. In these
  // cases only menus that hold PASTE_AS_PLAIN_TEXT gain a separator and the application's item at
  // the end.
  const Case cases[] = {
      {"a page without a selection: nothing is left",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       {}},
      {"a one-line field (a note's title): no link item",
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE, sep,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, sep,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE, sep,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, sep,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS}},
      {"a note's text: the link item after the editing items",
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE, sep, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, sep,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE, sep, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, sep,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, sep, own}},
      {"a misspelt word in a note's text, with a browser item to drop",
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, sep,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, sep,
        WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, sep,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, sep,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, sep,
        WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, sep, own}},
      {"editable text",
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, sep, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, sep,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, sep, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"a link in a note",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, sep, sep,
        WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, sep, WEBKIT_CONTEXT_MENU_ACTION_PASTE},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, sep, WEBKIT_CONTEXT_MENU_ACTION_PASTE}},
      {"a misspelt word",
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, sep,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, sep,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, sep, WEBKIT_CONTEXT_MENU_ACTION_COPY},
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, sep,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, sep,
        WEBKIT_CONTEXT_MENU_ACTION_COPY}},
  };
  // This is one enabled item with no accelerator. Each own in the kept lists stands for it.
  const std::vector<host::CustomItem> items{{"make_link", "Add Link_…", true, std::nullopt}};
  // All cases share one action, which is unreffed once at the end. The test checks only that the
  // added item is bound to it, not the value it is activated with.
  GSimpleAction* action = g_simple_action_new("chosen", G_VARIANT_TYPE_STRING);
  for (const Case& c : cases) {
    WebKitContextMenu* menu = menu_of(c.menu);
    // shape_context_menu changes the menu in place, so the same pointer is read back.
    host::gtk::shape_context_menu(menu, items, G_ACTION(action));
    EXPECT_EQ(actions_of(menu), c.kept) << c.name;
    // The application's item activates the view's action.
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
      auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
      if (webkit_context_menu_item_get_stock_action(item) == own) {
        // This checks that the item is bound to the exact action object passed in, not to a copy.
        EXPECT_EQ(webkit_context_menu_item_get_gaction(item), G_ACTION(action)) << c.name;
      }
    }
    g_object_unref(menu);
  }
  // Without items of the application's, rich text keeps only WebKit's editing items.
  WebKitContextMenu* menu =
      menu_of({WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT});
  // With an empty items list nothing is appended to rich text, not even the separator that comes
  // before own in the cases above.
  host::gtk::shape_context_menu(menu, {}, G_ACTION(action));
  EXPECT_EQ(actions_of(menu), (std::vector{WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                                           WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT}));
  g_object_unref(menu);
  g_object_unref(action);
}

// A kept place survives only when its top-left corner lies on a current monitor. The window is
// then shifted to lie whole on it: at x 1900 a 1000-wide window on a 1920-wide screen moves to
// 1920-1000 = 920. A corner on a monitor that is gone, or at y -30, drops the place. A saved size
// above the monitor's is cut down to it, and 2560x1440 becomes 1920x1080 at (0, 0).
TEST(WindowGeometry, KeptPlaceOnlyOnAMonitorThereIsStillAndWholeOnItSizeAtMostTheLargest) {
  // The second monitor lies right of the first, from x 1920 to 3200. This is why a corner at x
  // 2000 is kept with two monitors and dropped with one.
  const std::vector<ScreenRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const std::vector<ScreenRect> one{{0, 0, 1920, 1080}};
  const std::vector<ScreenRect> small{{0, 0, 1280, 800}};
  struct Case {
    const char* name;
    SavedGeometry saved;
    std::vector<ScreenRect> monitors;
    int width, height;
    std::optional<std::pair<int, int>> place;
  };
  using P = std::pair<int, int>;
  // In "a smaller screen now", the saved 1280x800 window at (320, 140) fills the 1280x800 screen
  // exactly, so the shift takes it to (0, 0).
  const Case cases[] = {
      {"on the first monitor",
       {1000, 700, ScreenRect{100, 50, 1000, 700}},
       two,
       1000,
       700,
       P{100, 50}},
      {"on the second monitor",
       {1000, 700, ScreenRect{2000, 40, 1000, 700}},
       two,
       1000,
       700,
       P{2000, 40}},
      {"the second monitor is gone",
       {1000, 700, ScreenRect{2000, 40, 1000, 700}},
       one,
       1000,
       700,
       std::nullopt},
      {"corner above the screen",
       {1000, 700, ScreenRect{100, -30, 1000, 700}},
       one,
       1000,
       700,
       std::nullopt},
      {"reaching past the right edge",
       {1000, 700, ScreenRect{1900, 100, 1000, 700}},
       one,
       1000,
       700,
       P{920, 100}},
      {"a smaller screen now",
       {1280, 800, ScreenRect{320, 140, 1280, 800}},
       small,
       1280,
       800,
       P{0, 0}},
      {"larger than any monitor now",
       {2560, 1440, ScreenRect{0, 0, 2560, 1440}},
       one,
       1920,
       1080,
       P{0, 0}},
      {"no place kept", {800, 600, std::nullopt}, one, 800, 600, std::nullopt},
  };
  for (const Case& c : cases) {
    SavedGeometry fitted = host::gtk::fitted_to(c.saved, c.monitors);
    EXPECT_EQ(fitted.width, c.width) << c.name;
    EXPECT_EQ(fitted.height, c.height) << c.name;
    std::optional<P> place;
    // The place is turned into a pair so that an absent place and a wrong place both print
    // readably in the failure message.
    if (fitted.place) place = P{fitted.place->x, fitted.place->y};
    EXPECT_EQ(place, c.place) << c.name;
  }
}

}  // namespace
