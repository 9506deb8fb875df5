// Tests for types with a custom shape, read inside records and maps, and for tagged arrays.
#include <string>

#include <gtest/gtest.h>

#include "sample_records.hpp"

namespace qv::json_test {

// Defines readers and a writer for types with a shape of their own, then tests them through
// read_text, write and to_value. read_param chooses by the JSON kind alone, while read_trigger
// first looks for a tag and then reads the rest as a GiftTrigger. The tests compare whole error
// messages, so a change of wording in the library shows up here.
std::expected<Param, qv::json::ReadError> read_param(qv::json::NodeView view) {
  using qv::json::Kind;
  switch (view.kind()) {
    case Kind::Boolean: return Param{view.boolean()};
    case Kind::Integer:
    case Kind::Unsigned:
    // The result is dereferenced unchecked, which relies on read_node<double> accepting all three
    // kinds. Integers are held as double, so 2 becomes 2.0.
    case Kind::Float: return Param{*qv::json::read_node<double>(view)};
    case Kind::String: return Param{std::string(view.string())};
    default: return std::unexpected(qv::json::ReadError{"data did not match any variant of untagged enum ParamValue"});
  }
}

qv::json::OrderedValue write_param(const Param& param) {
  // One generic visitor serves every alternative, so each type held must be one that OrderedValue
  // can be built from.
  return std::visit([](const auto& held) { return qv::json::OrderedValue(held); }, param.value);
}

std::expected<Trigger, qv::json::ReadError> read_trigger(qv::json::NodeView view) {
  using qv::json::Kind;
  std::optional<qv::json::NodeView> tag;
  // The size check lets `[]` end as a missing `type`; element(0) would otherwise supply a null
  // view and lead to "unknown trigger".
  if (view.kind() == Kind::Array && view.size() > 0) tag = view.element(0);
  if (view.kind() == Kind::Object) {
    const auto find_tag = [&](std::string_view key, qv::json::NodeView value) -> std::expected<void, qv::json::ReadError> {
      // The tag is looked up before any other member is read, so it may stand anywhere in the
      // object.
      if (key == "type") tag = value;
      return {};
    };
    static_cast<void>(view.each_member(find_tag));
  }
  // Tested before the missing tag, so that a bare string such as `"gift"` is reported as a wrong
  // type and not as a missing field.
  if (view.kind() != Kind::Array && view.kind() != Kind::Object) {
    return std::unexpected(qv::json::invalid_type(view, "internally tagged enum Trigger"));
  }
  if (!tag) return std::unexpected(qv::json::missing_field("type"));
  // string() is empty for a tag that is not a string, so `{"type": 5}` falls through to "unknown
  // trigger". For "follow" nothing else is looked at.
  if (tag->string() == "follow") return Trigger{};
  if (tag->string() != "gift") return std::unexpected(qv::json::ReadError{"unknown trigger"});
  // tail(1) hides the tag, so `["gift", "rose", 2]` is read as `["rose", 2]`. An object is passed
  // whole, with its `type` member still in it.
  auto gift = qv::json::read_node<GiftTrigger>(view.kind() == Kind::Array ? view.tail(1) : view);
  if (!gift) return std::unexpected(gift.error());
  return Trigger{*gift};
}

}  // namespace qv::json_test

namespace qv::json {
namespace custom_shape_test {
namespace {

using json_test::Action;
using json_test::Trigger;

TEST(CustomShape, ReadsAndWritesInsideMaps) {
  // The params are given as b, a, c and expected back as a, b, c, so the output follows the keys
  // and not the input order.
  const auto action = read_text<Action>(R"({"key": "say", "params": {"b": 1.5, "a": "hi", "c": true}})");
  ASSERT_TRUE(action.has_value()) << action.error().message;
  EXPECT_EQ(std::get<std::string>(action->params.at("a").value), "hi");
  EXPECT_EQ(std::get<double>(action->params.at("b").value), 1.5);
  EXPECT_EQ(to_text(write(*action)), R"({"key":"say","params":{"a":"hi","b":1.5,"c":true}})");
  EXPECT_EQ(to_text(*to_value(*action)), R"({"key":"say","params":{"a":"hi","b":1.5,"c":true}})");

  // Null is a kind read_param refuses; its message must come through the map and the record
  // unchanged.
  const auto refused = read_text<Action>(R"({"key": "say", "params": {"a": null}})");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "data did not match any variant of untagged enum ParamValue");
}

TEST(CustomShape, TaggedArrayReadsTheRestThroughTail) {
  const auto from_object = read_text<Trigger>(R"({"min_count": 3, "type": "gift", "gift_id": "rose"})");
  ASSERT_TRUE(from_object.has_value()) << from_object.error().message;
  EXPECT_EQ(from_object->gift->gift_id, "rose");
  EXPECT_EQ(from_object->gift->min_count, 3U);

  const auto from_array = read_text<Trigger>(R"(["gift", "rose", 2])");
  ASSERT_TRUE(from_array.has_value()) << from_array.error().message;
  EXPECT_EQ(from_array->gift->min_count, 2U);

  struct Case {
    std::string text;
    std::string message;
  };
  // Lengths are counted without the tag: two elements are reported as 1 and four as 3. Too few and
  // too many are worded differently.
  const Case cases[] = {
      {R"(["gift", "rose"])", "invalid length 1, expected struct variant Trigger::Gift with 2 elements"},
      {R"(["gift", "rose", 2, 3])", "invalid length 3, expected 2 elements in sequence"},
      {R"({"type": "gift", "gift_id": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"gift_id": "rose"})", "missing field `type`"},
      {R"("gift")", R"(invalid type: string "gift", expected internally tagged enum Trigger)"},
  };
  for (const Case& c : cases) {
    const auto read = read_text<Trigger>(c.text);
    // Has to stop the test on a successful read, because the next line calls error(), which needs
    // a failed one.
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().message, c.message);
  }
  // The extra "x" does no harm, since "follow" returns before the rest of the array is read.
  EXPECT_FALSE(read_text<Trigger>(R"(["follow", "x"])")->gift.has_value());
}

}  // namespace
}  // namespace custom_shape_test
}  // namespace qv::json
