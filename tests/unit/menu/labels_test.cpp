// set_menu_language: the captions argument read as an object or an array, its error texts, and
// what reaches the installed menu.
#include "core/menu/labels.hpp"

#include <gtest/gtest.h>

#include "src/commands/commands.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace {

using host::Json;

// The 30 captions keyed by field, each caption the key in upper case ("APPABOUT").
Json labels_object() {
  Json object = Json::object();
  for (const auto& field : core::kMenuLabelFields) {
    std::string caption(field.key);
    // The cast to unsigned char is needed because std::toupper is undefined for negative char
    // values.
    for (char& c : caption) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    object[std::string(field.key)] = caption;
  }
  return object;
}

// Takes the object by value, so each case edits its own copy and labels_object() stays whole for
// the next row.
Json without(Json object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) object.erase(key);
  return object;
}

// Adds or replaces one key; the cases use it both for an unknown extra key and for a caption of
// the wrong type.
Json with(Json object, const char* key, Json value) {
  object[key] = std::move(value);
  return object;
}

// Gives every field the same caption; with "" it shows that empty captions are accepted and not
// treated as missing.
Json all_captions(const std::string& caption) {
  Json object = Json::object();
  for (const auto& field : core::kMenuLabelFields) object[std::string(field.key)] = caption;
  return object;
}

// Replaces one element in place; the only caller passes index 3 of a 30-element array, so the
// length stays 30.
Json with_element(Json array, std::size_t index, Json value) {
  array[index] = std::move(value);
  return array;
}

// Captions are numbered from 1 ("caption 1" … "caption n"), so a size of 30 stands for one caption
// per field in field order, and 29 and 31 test the length checks.
Json labels_array(std::size_t size) {
  Json array = Json::array();
  for (std::size_t i = 0; i < size; ++i) array.push_back("caption " + std::to_string(i + 1));
  return array;
}

// Every rejection text begins with this prefix, and the case's error is appended to it at the
// comparison below.
constexpr const char* kPrefix = "invalid args `labels` for command `set_menu_language`: ";

// `what` labels the row in SCOPED_TRACE output; `args` is the whole argument object of the
// command, so the last row can leave out `labels` entirely.
struct Case {
  const char* what;
  Json args;
  std::string error;  // empty: the menu is installed and the answer is null
};

TEST(MenuLabels, SetMenuLanguageReadsTheCaptions) {
  // The rows pin the order of the checks. The object form names the first missing field in field
  // order, and a wrong type is reported even when a field is also missing. The array form reports
  // a short array by the count it expects and a long one as "fewer elements". Any non-object,
  // non-array value is rejected as a whole.
  const Case cases[] = {
      {"all 30 keys", {{"labels", labels_object()}}, ""},
      {"an extra key is ignored", {{"labels", with(labels_object(), "appExtra", 5)}}, ""},
      {"empty captions", {{"labels", all_captions("")}}, ""},
      {"30 strings in field order", {{"labels", labels_array(30)}}, ""},
      {"viewMail missing",
       {{"labels", without(labels_object(), {"viewMail"})}},
       "missing field `viewMail`"},
      {"the first missing in field order is named",
       {{"labels", without(labels_object(), {"helpAbout", "appAbout"})}},
       "missing field `appAbout`"},
      {"a caption that is a number",
       {{"labels", with(labels_object(), "viewMail", 5)}},
       "invalid type: integer `5`, expected a string"},
      {"a wrong type is found before a missing field",
       {{"labels", with(without(labels_object(), {"appAbout"}), "viewMail", nullptr)}},
       "invalid type: null, expected a string"},
      {"a short array",
       {{"labels", labels_array(29)}},
       "invalid length 29, expected struct MenuLabels with 30 elements"},
      {"a long array",
       {{"labels", labels_array(31)}},
       "invalid length 31, expected fewer elements in array"},
      {"an empty array",
       {{"labels", Json::array()}},
       "invalid length 0, expected struct MenuLabels with 30 elements"},
      {"an array with a number",
       {{"labels", with_element(labels_array(30), 3, 1)}},
       "invalid type: integer `1`, expected a string"},
      {"a search caption that is a number",
       {{"labels", with(labels_object(), "editSearchNotes", 5)}},
       "invalid type: integer `5`, expected a string"},
      {"a link caption that is null",
       {{"labels", with(labels_object(), "editMakeLink", nullptr)}},
       "invalid type: null, expected a string"},
      {"a text", {{"labels", "en"}}, "invalid type: string \"en\", expected struct MenuLabels"},
      {"null", {{"labels", nullptr}}, "invalid type: null, expected struct MenuLabels"},
      {"a boolean", {{"labels", true}}, "invalid type: boolean `true`, expected struct MenuLabels"},
      {"no labels", Json::object(), "command set_menu_language missing required key labels"},
  };
  // A fresh FakeApp per row keeps a menu installed by an earlier row from being counted in a later
  // one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quorix_test::FakeApp app;
    const host::Answer answer =
        quorix_test::call(app, app::run_set_menu_language, "set_menu_language", c.args);
    if (c.error.empty()) {
      // If the call was rejected, the rejection text is printed to explain the failure.
      ASSERT_TRUE(std::holds_alternative<Json>(answer)) << quorix_test::rejection_of(answer);
      EXPECT_TRUE(std::get<Json>(answer).is_null());
      // Exactly one menu is installed per accepted call.
      EXPECT_EQ(app.menus().size(), 1u);
    } else {
      EXPECT_EQ(quorix_test::rejection_of(answer), kPrefix + c.error);
      // A rejected call must not install anything, not even a partial menu.
      EXPECT_TRUE(app.menus().empty()) << "a rejected argument changed the menu";
    }
  }
}

// The search and link captions are optional: the object form may carry them, the array form keeps
// the defaults.
TEST(MenuLabels, SearchAndLinkCaptionsFollowTheObjectForm) {
  // `search` and `link` are the captions expected in the two optional fields after reading.
  const struct {
    const char* what;
    Json labels;
    std::string search, link;
  } cases[] = {
      {"given",
       with(with(labels_object(), "editSearchNotes", "Search Notes"), "editMakeLink", "Add Link…"),
       "Search Notes", "Add Link…"},
      {"only the link's", with(labels_object(), "editMakeLink", "Add Link…"), "搜索笔记",
       "Add Link…"},
      {"absent", labels_object(), "搜索笔记", "添加链接…"},
      {"array form", labels_array(30), "搜索笔记", "添加链接…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Calls the reader directly rather than through the command, so the optional fields can be
    // inspected; a failed read is printed through error().
    auto labels = core::read_menu_labels(c.labels);
    ASSERT_TRUE(labels) << labels.error();
    // Where the object leaves a caption out, and for every array, the built-in default from the
    // table is expected.
    EXPECT_EQ(labels->edit_search_notes, c.search);
    EXPECT_EQ(labels->edit_make_link, c.link);
  }
}

}  // namespace
