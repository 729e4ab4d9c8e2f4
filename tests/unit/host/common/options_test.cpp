// The options object of window and dialog commands: members read with their types, absent and
// null members read as unset, and each wrong value named by its path in the error.
#include "host/src/common/options.hpp"

#include <gtest/gtest.h>

#include "tests/unit/support/expected.hpp"

namespace {

using host::Json;
using quorix_test::error_of;

// Wraps args as the payload of a command message carrying a webview command name.
host::CommandMessage message(Json args) {
  host::CommandMessage m;
  m.name = "plugin:webview|create_webview_window";
  m.payload = std::move(args);
  return m;
}

TEST(Options, ReadsMembersWithTheirTypes) {
  // The options are read from the member named by the second argument. Each accessor returns a
  // result holding an optional value.
  auto options = host::Options::read(
      message(Json{{"options",
                    {{"label", "popout-n1"},
                     {"width", 1000},
                     {"height", 760.5},
                     {"resizable", true},
                     {"title", nullptr},
                     {"filters", Json::array({{{"name", "Text"}, {"extensions", {"txt"}}}})}}}}),
      "options");
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->text("label").value(), "popout-n1");
  // The integer 1000 reads as the size 1000.0.
  EXPECT_EQ(options->size("width").value(), 1000.0);
  EXPECT_EQ(options->size("height").value(), 760.5);
  EXPECT_EQ(options->flag("resizable").value(), true);
  EXPECT_EQ(options->text("title").value(), std::nullopt);   // null reads as unset
  EXPECT_EQ(options->flag("center").value(), std::nullopt);  // absent too
  auto filters = options->list("filters");
  // list returns a result holding an optional list, so success, presence and size are each
  // checked.
  ASSERT_TRUE(filters && *filters && (*filters)->size() == 1);
  // Each list element is read as an Options of its own, and texts reads an array of strings.
  EXPECT_EQ((**filters)[0].texts("extensions").value(), std::vector<std::string>{"txt"});
}

TEST(Options, AbsentObjectReadsEmpty) {
  // With no "options" member the read still succeeds, and every member reads as unset.
  auto options = host::Options::read(message(Json::object()), "options");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->text("label").value(), std::nullopt);
}

TEST(Options, WrongValuesNameTheirPath) {
  struct Case {
    Json options;
    // A plain function pointer, to which each captureless lambda below converts.
    std::string (*read)(const host::Options&);
    std::string error_part;
  };
  // A size must be a number above 0, so 0, -3 and "wide" are all refused. A nested error names its
  // full path, down to "options.filters[0].extensions".
  const Case cases[] = {
      {Json{{"label", 5}}, [](const host::Options& o) { return error_of(o.text("label")); },
       "invalid args `options.label`"},
      {Json{{"width", 0}}, [](const host::Options& o) { return error_of(o.size("width")); },
       "invalid args `options.width`"},
      {Json{{"width", -3}}, [](const host::Options& o) { return error_of(o.size("width")); },
       "a size above 0"},
      {Json{{"width", "wide"}}, [](const host::Options& o) { return error_of(o.size("width")); },
       "a size above 0"},
      {Json{{"center", "yes"}}, [](const host::Options& o) { return error_of(o.flag("center")); },
       "invalid args `options.center`"},
      {Json{{"filters", Json::array({1})}},
       [](const host::Options& o) { return error_of(o.list("filters")); },
       "invalid args `options.filters`"},
      {Json{{"filters", Json::array({{{"extensions", {"txt", 3}}}})}},
       [](const host::Options& o) {
         // Both value() calls succeed here because the filters list itself is well formed. Only
         // its second extension is not text.
         return error_of(o.list("filters").value().value().at(0).texts("extensions"));
       },
       "invalid args `options.filters[0].extensions`"},
  };
  for (const Case& c : cases) {
    auto options = host::Options::read(message(Json{{"options", c.options}}), "options");
    ASSERT_TRUE(options);
    EXPECT_NE(c.read(*options).find(c.error_part), std::string::npos)
        << c.options.dump() << " -> " << c.read(*options);
  }
  // An options member that is not an object fails the read itself, before any accessor is called.
  auto not_object = host::Options::read(message(Json{{"options", "x"}}), "options");
  ASSERT_FALSE(not_object);
  EXPECT_NE(error_of(not_object).find("invalid args `options`"), std::string::npos);
}

}  // namespace
