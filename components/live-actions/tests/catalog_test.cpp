// Tests of the action catalogue: its JSON form against the reviewed golden file, and its shape.
#include "qv/live_actions/catalog.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qv/json/value.hpp"

namespace qv::live_actions {
namespace catalog_test {
namespace {

// Both sides of the comparison are printed by json::to_text, so indentation or line breaks in the
// golden file cannot cause a mismatch. A file that cannot be opened leaves the stream empty, and
// the parser is then given an empty string.
std::string golden_catalog() {
  std::ifstream file(std::string(QV_LIVE_ACTIONS_TESTDATA) + "/catalog.json");
  std::stringstream text;
  text << file.rdbuf();
  return json::to_text(json::OrderedValue::parse(text.str()));
}

TEST(ActionCatalog, JsonMatchesTheGoldenFile) {
  EXPECT_EQ(json::to_text(catalog_json(action_catalog())), golden_catalog());
}

TEST(ActionCatalog, SevenActionsInOrderEachEndingWithStart) {
  const auto catalog = action_catalog();
  const std::vector<std::string> keys = {"tts.say",    "sound.play", "keys.press", "mouse.click",
                                         "mouse.move", "text.type",  "wait"};
  // The size has to match before the loop, because catalog is indexed with positions taken from
  // keys.
  ASSERT_EQ(catalog.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(catalog[i].action_key, keys[i]);
    // back() on an empty vector is undefined, so an action without fields must stop the test here.
    ASSERT_FALSE(catalog[i].fields.empty());
    const FieldDescriptor& start = catalog[i].fields.back();
    EXPECT_EQ(start.key, "start");
    EXPECT_FALSE(start.required);
    EXPECT_EQ(start.default_value, "after_previous");
  }
  // The wait action sits at index 6 and has its own ms field followed by the shared start field,
  // hence two.
  ASSERT_EQ(catalog[6].fields.size(), 2U);
  EXPECT_EQ(catalog[6].fields[0].key, "ms");
  EXPECT_EQ(as_str(catalog[0].resource), "tts");
  EXPECT_EQ(as_str(catalog[1].resource), "tts");
  EXPECT_EQ(as_str(catalog[4].resource), "input");
  EXPECT_EQ(as_str(catalog[6].resource), "none");
}

// Searching the serialised text pins how limits are written as well as their values: -100000.0 for
// a number, but plain 10 for a duration.
TEST(ActionCatalog, NumberLimitsAreFloatingPointAndOtherLimitsIntegers) {
  const std::string text = json::to_text(catalog_json(action_catalog()));
  EXPECT_NE(text.find(R"("key":"x","type":"number","integer":true,"min":-100000.0,"max":100000.0,"step":1.0)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("type":"duration","min_ms":10,"max_ms":60000,"required":false,"default":40)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("type":"text","min_length":1,"max_length":500,"multiline":false,"variables":true)"),
            std::string::npos);
}

}  // namespace
}  // namespace catalog_test
}  // namespace qv::live_actions
