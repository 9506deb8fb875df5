// Tests of the controls document inside a manifest: field types and enumerations in their text
// and one-member object forms, presence rules, record arrays, and the condition rule.
#include "overlays/controls.hpp"

#include <gtest/gtest.h>

#include "manifest_fixture.hpp"
#include "overlays/manifest.hpp"

namespace qv::app::overlays {
namespace controls_test {
namespace {

using testing::base_manifest;
using testing::expect_patch_cases;
using testing::patched;

// Parses the controls part of a manifest, checking either the exact error text or the values read,
// and evaluates the conditions that fields can carry. The parsing tests start from a valid base
// manifest, change one place given by a path and parse the whole manifest again, so that one
// change accounts for the outcome. In the table an empty new text removes the member, and an empty
// expected error means that the manifest parses. The condition test needs no manifest: it reads
// conditions straight from text and applies them to a fixed set of parameters.
constexpr std::string_view kField = "/kinds/0/controls/config/0";

// The first field of the base manifest after setting `key` of it to `value_text`.
Field field_with(std::string_view key, std::string_view value_text) {
  // The key is added to the field's path, so "type" gives /kinds/0/controls/config/0/type. The
  // value is JSON text, which is why a string needs its own quotes inside the literal.
  const auto manifest = parse_manifest(patched(base_manifest(), std::string(kField) + "/" + std::string(key), value_text));
  EXPECT_TRUE(manifest.has_value()) << manifest.error().text;
  // EXPECT does not leave the function, so a failed parse has to return an empty field here
  // instead of reading a manifest that is not there.
  return manifest ? manifest->kinds[0].controls.config[0] : Field{};
}

// One malformed member fails the whole manifest; the field that holds it is not simply dropped.
TEST(ControlsRead, MalformedFieldsFailTheManifest) {
  // kField is a string_view, which + cannot join to a literal, so the paths are built from a
  // string copy.
  const std::string f(kField);
  // An enumeration is a name or an object with one member whose value is null, so {"pills": 1}
  // fails on the 1 and two members fail on their number. {"slider": 2} also fails on its 2, not on
  // the unknown name. Null is refused for the flags and lists tried here. A record may be an array
  // of its members in order: controls needs all five, while visible_if needs at least its key and
  // takes at most three. Member names are case-sensitive, so "Key" does not count as "key", and
  // the schema text itself is not checked.
  expect_patch_cases({
      {f + "/appearance", R"("toggle")",
       "manifest: unknown variant `toggle`, expected one of `dropdown`, `pills`, `switch`, `checkbox`"},
      {f + "/appearance", R"({"pills": 1})", "manifest: invalid type: integer `1`, expected unit"},
      {f + "/appearance", R"({"pills": null, "switch": null})",
       "manifest: invalid value: map, expected map with a single key"},
      {f + "/appearance", "3", "manifest: invalid type: integer `3`, expected string or map"},
      {f + "/item_type", R"("float")", "manifest: unknown variant `float`, expected one of `text`, `int`, `gift`"},
      {f + "/type", "5", "manifest: invalid type: integer `5`, expected string or map"},
      {f + "/type", "null", "manifest: invalid type: null, expected string or map"},
      {f + "/type", R"({"int": null, "text": null})", "manifest: invalid value: map, expected map with a single key"},
      {f + "/type", R"({"slider": 2})", "manifest: invalid type: integer `2`, expected unit"},
      {f + "/type", "", "manifest: missing field `type`"},
      {f + "/default", "", "manifest: missing field `default`"},
      {f + "/label", "5", "manifest: invalid type: integer `5`, expected a string"},
      {f + "/key", "", "manifest: missing field `key`"},
      {f + "/unit_i18n", "null", "manifest: invalid type: null, expected a boolean"},
      {f + "/multiline", "null", "manifest: invalid type: null, expected a boolean"},
      {f + "/options", "null", "manifest: invalid type: null, expected a sequence"},
      {f + "/options", R"({"a": "b"})", "manifest: invalid type: map, expected a sequence"},
      {f + "/options", R"([{"value": "a"}])", "manifest: missing field `label`"},
      {f + "/min", R"("1")", R"(manifest: invalid type: string "1", expected f64)"},
      {f + "/max_length", "-1", "manifest: invalid value: integer `-1`, expected u64"},
      {f + "/max_items", "2.5", "manifest: invalid type: floating point `2.5`, expected u64"},
      {f + "/slots", R"({"max_count": 3.0, "default_count": 1})",
       "manifest: invalid type: floating point `3.0`, expected u64"},
      {f + "/slots", R"({"default_count": 1})", "manifest: missing field `max_count`"},
      {f + "/teams", R"([{"id": "red"}])", "manifest: missing field `label`"},
      {f + "/slot_params", R"([{"key": "x", "type": "int", "label": "X"}])", "manifest: missing field `default`"},
      {f + "/visible_if", "[]", "manifest: invalid length 0, expected struct VisibleIf with 3 elements"},
      {f + "/visible_if", R"(["mode", 1, [1], 2])", "manifest: invalid length 4, expected fewer elements in array"},
      {f + "/visible_if", R"("mode")", R"(manifest: invalid type: string "mode", expected struct VisibleIf)"},
      {f + "/visible_if", R"({"Key": "mode"})", "manifest: missing field `key`"},
      {f + "/visible_if", R"({"key": "mode", "in": null})", ""},
      {"/kinds/0/controls/config", "", "manifest: missing field `config`"},
      {"/kinds/0/controls/schema", "", "manifest: missing field `schema`"},
      {"/kinds/0/controls/schema", R"("anything/v9")", ""},
      {"/kinds/0/controls/groups", R"([{"id": "g"}])", "manifest: missing field `label`"},
      {"/kinds/0/controls/sections", R"([{"id": "s", "label": "S", "collapsed": null}])",
       "manifest: invalid type: null, expected a boolean"},
      {"/kinds/0/controls/presets", R"([{"id": "p", "label": "P", "values": []}])",
       "manifest: invalid type: sequence, expected a map"},
      {"/kinds/0/controls/presets", R"([{"id": "p", "label": "P"}])", "manifest: missing field `values`"},
      {"/kinds/0/controls", R"(["quorvane-controls/v1", [], [], [], []])", ""},
      {"/kinds/0/controls", R"(["quorvane-controls/v1", [], [], []])",
       "manifest: invalid length 4, expected struct Controls with 5 elements"},
      {"/kinds/0/controls", R"(["quorvane-controls/v1", [], [], [], [], []])",
       "manifest: invalid length 6, expected fewer elements in array"},
  });
}

TEST(ControlsRead, FieldTypesEnumerationsAndOptionalRecords) {
  // An unrecognised type becomes Unknown in both forms instead of failing the manifest, unlike an
  // unknown appearance or item type. Case matters: "int" is Int, but "Int" is Unknown.
  EXPECT_EQ(field_with("type", R"("slider")").type, FieldType::Unknown);
  EXPECT_EQ(field_with("type", R"({"slider": null})").type, FieldType::Unknown);
  EXPECT_EQ(field_with("type", R"({"int": null})").type, FieldType::Int);
  EXPECT_EQ(field_with("type", R"("gift_slots")").type, FieldType::GiftSlots);
  EXPECT_EQ(field_with("type", R"("Int")").type, FieldType::Unknown);
  EXPECT_EQ(field_with("appearance", R"({"pills": null})").appearance, Appearance::Pills);
  // For this and the other optional members below, null means absent; the flags and plain lists in
  // the table above refuse it.
  EXPECT_FALSE(field_with("appearance", "null").appearance.has_value());
  EXPECT_EQ(field_with("item_type", R"("gift")").item_type, ItemType::Gift);
  // The default may be null but has to be there: leaving the member out fails the manifest.
  EXPECT_TRUE(field_with("default", "null").default_value.is_null());
  EXPECT_FALSE(field_with("slots", "null").slots.has_value());
  EXPECT_FALSE(field_with("actions", "null").actions.has_value());
  // An empty list of actions is a value of its own, distinct from the null above, which leaves no
  // list at all.
  EXPECT_TRUE(field_with("actions", "[]").actions->empty());
  EXPECT_DOUBLE_EQ(*field_with("max", "7.5").max, 7.5);
  EXPECT_EQ(field_type_text(FieldType::GiftSlots), "gift_slots");
  // The name that was read is not kept in the type, so "slider" is written back as "unknown".
  EXPECT_EQ(field_type_text(FieldType::Unknown), "unknown");

  // The checks concern members other than the one changed here: left out, flags read as false,
  // lists as empty and numbers as having no value.
  const Field missing = field_with("help", "null");
  EXPECT_FALSE(missing.unit_i18n);
  EXPECT_FALSE(missing.multiline);
  EXPECT_TRUE(missing.teams.empty());
  EXPECT_FALSE(missing.max_length.has_value());

  // In the array form the key comes first and `equals` second. Members at the end can be left off,
  // as the key-only case shows.
  const Field pair = field_with("visible_if", R"(["mode", "chat"])");
  ASSERT_TRUE(pair.visible_if.has_value());
  EXPECT_EQ(pair.visible_if->key, "mode");
  EXPECT_EQ(*pair.visible_if->equals, "chat");
  const Field key_only = field_with("visible_if", R"(["mode"])");
  EXPECT_FALSE(key_only.visible_if->equals.has_value());
  EXPECT_FALSE(key_only.visible_if->in.has_value());
  EXPECT_FALSE(field_with("visible_if", "null").visible_if.has_value());
  // A null `equals` reads as no `equals` at all, so such a condition does not compare with null;
  // it behaves like one with the key alone.
  EXPECT_FALSE(field_with("visible_if", R"({"key": "mode", "equals": null})").visible_if->equals.has_value());

  // As an object, controls needs only its schema and config, and the other lists default to empty.
  // The array form has no such freedom.
  const auto manifest = parse_manifest(
      patched(base_manifest(), "/kinds/0/controls", R"({"schema": "x", "config": []})"));
  ASSERT_TRUE(manifest.has_value());
  const Controls& controls = manifest->kinds[0].controls;
  EXPECT_TRUE(controls.groups.empty() && controls.sections.empty() && controls.presets.empty());
  EXPECT_EQ(controls.schema, "x");
}

// `equals` decides if present, then `in`; with neither, the condition holds even when the
// parameter is missing.
TEST(ConditionHolds, FollowsEqualsThenInThenAlways) {
  // "n" is the integer 1 and "x" the floating 1.0, so the cases can show that equality keeps the
  // two number types apart. This also holds inside nested values, where {"k": 2} does not equal
  // {"k": 2.0}.
  const ParamMap params{{"mode", json::Value("a")}, {"n", json::Value(1)}, {"x", json::Value(1.0)},
                        {"list", json::Value::parse("[1, {\"k\": 2}]")}};
  struct Case {
    std::string_view condition;
    bool holds;
  };
  // A missing parameter matches no entry of `in`, and an empty `in` matches no value. The key
  // alone compares nothing, so {"key": "missing"} holds.
  const Case cases[] = {
      {R"({"key": "mode", "in": ["a", "b"]})", true},
      {R"({"key": "mode", "in": ["b"]})", false},
      {R"({"key": "missing", "in": ["a", "b"]})", false},
      {R"({"key": "mode", "in": []})", false},
      {R"({"key": "mode"})", true},
      {R"({"key": "missing"})", true},
      {R"({"key": "n", "equals": 1})", true},
      {R"({"key": "n", "equals": 1.0})", false},
      {R"({"key": "x", "equals": 1})", false},
      {R"({"key": "x", "equals": 1.0})", true},
      {R"({"key": "n", "equals": "1"})", false},
      {R"({"key": "n", "equals": true})", false},
      // `equals` decides when present, even against a matching `in`.
      {R"({"key": "mode", "equals": "b", "in": ["a"]})", false},
      {R"({"key": "list", "equals": [1, {"k": 2}]})", true},
      {R"({"key": "list", "equals": [1, {"k": 2.0}]})", false},
      {R"({"key": "list", "in": [[1], [1, {"k": 2}]]})", true},
  };
  for (const Case& c : cases) {
    const auto condition = json::read_text<VisibleIf>(c.condition);
    // ASSERT and not EXPECT, because the next line dereferences the condition.
    ASSERT_TRUE(condition.has_value()) << c.condition;
    EXPECT_EQ(condition_holds(*condition, params), c.holds) << c.condition;
  }
}

}  // namespace
}  // namespace controls_test
}  // namespace qv::app::overlays
