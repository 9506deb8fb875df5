// tests/controls_payload_test.cpp - reading and writing the controls document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/models/controls_payload.hpp"

namespace qv::app::controls {
namespace controls_payload_test {
namespace {

TEST(ControlsPayload, ReadingAcceptsOnlyTheDeclaredTypes) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Just `game_id` is required. The six members of the second case may be null, `controls` and
  // `i18n` take any JSON, and unknown keys are passed over. `values` and `overridden_gift_ids` may
  // be left out but not null, and a repeated key is refused even when both values are equal.
  const std::vector<Case> cases = {
      {R"({"game_id":"g"})", true},
      {R"({"game_id":"g","definition_version":null,"controls":null,"i18n":null,"base_lang":null,)"
       R"("settings_version":null,"updated_at":null})", true},
      {R"({"game_id":"g","controls":[1,"x"],"i18n":"any","extra":{"x":1}})", true},
      {R"({})", false},
      {R"({"game_id":null})", false},
      {R"({"game_id":7})", false},
      {R"({"game_id":"g","values":[]})", false},
      {R"({"game_id":"g","values":null})", false},
      {R"({"game_id":"g","settings":"s"})", false},
      {R"({"game_id":"g","overridden_gift_ids":null})", false},
      {R"({"game_id":"g","overridden_gift_ids":[1]})", false},
      {R"({"game_id":"g","settings_version":3})", false},
      {R"({"game_id":"g","game_id":"h"})", false},
      {R"({"game_id":"g","settings":{},"settings":{}})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_controls_text(c.text).has_value(), c.valid) << c.text;
  }
  // The reason speaks of a JSON array as a sequence and of an object as a map.
  EXPECT_EQ(read_controls_text(R"({"game_id":"g","values":[]})").error(), "invalid type: sequence, expected a map");
}

TEST(ControlsPayload, WritingGivesAllTenKeysInOrderWithSortedObjects) {
  // The input is out of order on purpose: `settings` before `game_id`, "zeta" before "alpha", and
  // "b" before "a" one level down.
  auto payload = read_controls_text(
      R"({"settings":{"zeta":1,"alpha":{"b":1,"a":2}},"game_id":"g","values":{"speed":2,"color":"red"},)"
      R"("overridden_gift_ids":["5655"],"extra":true,"settings_version":"s1"})");
  ASSERT_TRUE(payload.has_value()) << payload.error();
  // Compared as text because the key order is under test; comparing parsed values would hide a
  // wrong order. The ten members keep a fixed order, the keys inside `values` and `settings` are
  // sorted, and "extra" is gone.
  EXPECT_EQ(controls_text(*payload),
            R"({"game_id":"g","definition_version":null,"controls":null,"i18n":null,"base_lang":null,)"
            R"("values":{"color":"red","speed":2},"settings":{"alpha":{"a":2,"b":1},"zeta":1},)"
            R"("settings_version":"s1","updated_at":null,"overridden_gift_ids":["5655"]})");
  // Reading the written text back must give an equal payload, so the nulls added for absent
  // members change nothing.
  const auto again = read_controls_text(controls_text(*payload));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *payload);
}

}  // namespace
}  // namespace controls_payload_test
}  // namespace qv::app::controls
