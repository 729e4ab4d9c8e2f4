// set_window_title: the title rule on window "main", and null in every case.
#include "core/page_services/window_title.hpp"

#include <gtest/gtest.h>

#include "src/commands/commands.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace {

using host::Json;

TEST(WindowTitle, MainWindowFollowsTheNote) {
  quorix_test::FakeApp app;
  app.open_window("popout-1");
  for (const char* title : {"", "Plan", "  ", "计划 — 2026"}) {
    const host::Answer answer =
        quorix_test::call(app, app::run_set_window_title, "set_window_title", {{"title", title}});
    EXPECT_EQ(std::get<Json>(answer), Json(nullptr));
  }
  EXPECT_EQ(app.main_window()->titles(),
            (std::vector<std::string>{"Quorix", "Plan \u2014 Quorix", "   \u2014 Quorix",
                                      "计划 — 2026 \u2014 Quorix"}));
  auto* popout = dynamic_cast<quorix_test::FakeWindow*>(app.find_window("popout-1").get());
  EXPECT_TRUE(popout->titles().empty());
}

TEST(WindowTitle, NoMainWindowStillAnswersNull) {
  quorix_test::FakeApp app({}, {}, false);
  const host::Answer answer =
      quorix_test::call(app, app::run_set_window_title, "set_window_title", {{"title", "Plan"}});
  EXPECT_EQ(std::get<Json>(answer), Json(nullptr));
  EXPECT_EQ(quorix_test::rejection_of(quorix_test::call(app, app::run_set_window_title,
                                                        "set_window_title", {{"title", 5}})),
            "invalid args `title` for command `set_window_title`: invalid type: integer `5`, "
            "expected a string");
}

}  // namespace
