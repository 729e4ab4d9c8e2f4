// What pages listen to: per window and event, removed by handler, and gone with the window.
#include "host/src/common/page_listeners.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PageListeners, PerWindowEventAndHandler) {
  host::PageListeners listeners;
  listeners.listen("main", "quorix://close-requested", 1);
  listeners.listen("main", "quorix://close-requested", 1);  // the same handler once
  listeners.listen("main", "quorix://close-requested", 2);
  listeners.listen("popout-n1", "quorix:popout", 1);

  EXPECT_TRUE(listeners.listens("main", "quorix://close-requested"));
  EXPECT_FALSE(listeners.listens("popout-n1", "quorix://close-requested"));
  EXPECT_FALSE(listeners.listens("main", "quorix:popout"));

  EXPECT_TRUE(listeners.unlisten("main", "quorix://close-requested", 1));
  EXPECT_FALSE(
      listeners.unlisten("main", "quorix://close-requested", 1));  // the duplicate went too
  EXPECT_FALSE(listeners.unlisten("popout-n1", "quorix://close-requested", 2));  // not its window
  EXPECT_TRUE(listeners.listens("main", "quorix://close-requested"));
  EXPECT_TRUE(listeners.unlisten("main", "quorix://close-requested", 2));
  EXPECT_FALSE(listeners.listens("main", "quorix://close-requested"));

  listeners.drop_window("popout-n1");
  EXPECT_FALSE(listeners.listens("popout-n1", "quorix:popout"));
}

}  // namespace
