// The menubar in every window: two configured windows and one opened after the menu was
// installed all show it, and a second install replaces the captions in all three in place
// (an underscore is shown, not taken as a mnemonic mark).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/support/harness.hpp"
#include "tests/e2e/support/menubar.hpp"

namespace {

host::Menu menu_of(const std::string& first, const std::string& second) {
  host::Menu menu;
  menu.submenus.push_back(*host::make_submenu(
      first, {*host::make_menu_item("one", first + " item", true, "CmdOrCtrl+1")}));
  menu.submenus.push_back(*host::make_submenu(
      second, {*host::make_standard_item(host::StandardItem::Copy, "Copy_it")}));
  return menu;
}

// "title: captions" for every window of the application, in the order GTK lists them.
std::vector<std::string> menubars() {
  std::vector<std::string> seen;
  GApplication* application = g_application_get_default();
  for (GList* w = gtk_application_get_windows(GTK_APPLICATION(application)); w; w = w->next) {
    seen.push_back(std::string(gtk_window_get_title(GTK_WINDOW(w->data))) + ": " +
                   e2e::menubar_captions(GTK_WIDGET(w->data)));
  }
  std::sort(seen.begin(), seen.end());
  return seen;
}

struct Flow {
  host::AppHandle* app = nullptr;
  std::vector<std::string> first, second;
};

gboolean check_second(gpointer data) {
  auto* flow = static_cast<Flow*>(data);
  flow->second = menubars();
  flow->app->exit(0);
  return G_SOURCE_REMOVE;
}

gboolean check_first(gpointer data) {
  auto* flow = static_cast<Flow*>(data);
  flow->first = menubars();
  EXPECT_TRUE(flow->app->set_menu(menu_of("Uno", "Do_s")));
  g_timeout_add(300, check_second, flow);
  return G_SOURCE_REMOVE;
}

TEST(HostMenu, EveryWindowShowsTheMenubar) {
  Flow flow;
  e2e::AppSpec spec;
  spec.windows = {e2e::window("main"), e2e::window("second")};
  spec.files["/index.html"] = e2e::page("");
  spec.setup = [&flow](host::AppHandle& app) {
    flow.app = &app;
    EXPECT_TRUE(app.set_menu(menu_of("One", "Two")));
  };
  spec.run_events = [&flow](host::AppHandle&, const host::RunEvent& event) {
    if (event.kind == host::RunEventKind::Ready) {
      // A window the application gets after the menu is in place.
      GtkWidget* later = gtk_application_window_new(GTK_APPLICATION(g_application_get_default()));
      gtk_window_set_title(GTK_WINDOW(later), "later");
      gtk_window_present(GTK_WINDOW(later));
      g_timeout_add(300, check_first, &flow);
    }
    return host::CloseDecision::Proceed;
  };

  const e2e::Outcome out = e2e::run_app(std::move(spec));
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(flow.first,
            (std::vector<std::string>{"later: One Two", "main: One Two", "second: One Two"}));
  EXPECT_EQ(flow.second,
            (std::vector<std::string>{"later: Uno Do_s", "main: Uno Do_s", "second: Uno Do_s"}));
}

}  // namespace
