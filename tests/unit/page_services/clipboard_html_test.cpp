// read_clipboard_html: the clipboard's HTML without its trailing line feeds, or the read's error.
#include "core/page_services/clipboard_html.hpp"

#include <gtest/gtest.h>

#include "src/commands/commands.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace {

using host::Json;

TEST(ClipboardHtml, TrailingLineFeedsGo) {
  struct Case {
    std::expected<std::string, std::string> on_clipboard;
    std::string answer;  // the text, or the rejection
  };
  const Case cases[] = {
      {"", ""},
      {"<b>x</b>", "<b>x</b>"},
      {"<b>x</b>\n\n\n", "<b>x</b>"},
      {"<b>x</b>\r\n", "<b>x</b>\r"},
      {"\n<p>a</p>\n<p>b</p>\n", "\n<p>a</p>\n<p>b</p>"},
      {"\n\n", ""},
      {"<b>x</b>\n ", "<b>x</b>\n "},
      {std::unexpected("the clipboard cannot be read: owner gone"),
       "the clipboard cannot be read: owner gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_clipboard.value_or("error"));
    quorix_test::FakeApp app;
    app.fake_clipboard().put_html(c.on_clipboard);
    const host::Answer answer =
        quorix_test::call(app, app::run_read_clipboard_html, "read_clipboard_html", Json::object());
    if (c.on_clipboard) {
      EXPECT_EQ(std::get<Json>(answer), Json(c.answer));
    } else {
      EXPECT_EQ(quorix_test::rejection_of(answer), c.answer);
    }
  }
}

}  // namespace
