// Tests for writing: declared order, null versus left out, enumerations, floats, sorted values.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "sample_records.hpp"

namespace qv::json_test {

// A type without a shape, written through nlohmann's to_json; it refuses negative amounts.
struct Money {
  int cents = 0;
};
inline void to_json(qv::json::Value& out, const Money& money) {
  if (money.cents < 0) throw std::invalid_argument("negative amount");
  out = {{"cents", money.cents}};
}

struct Reading {
  float gain = 0.1F;
  double ratio = 0.1;
  std::vector<float> levels{1.0F, 0.3F};
};
constexpr auto json_shape(std::type_identity<Reading>) {
  return qv::json::record<Reading>("Reading",
      qv::json::field("gain", &Reading::gain),
      qv::json::field("ratio", &Reading::ratio),
      qv::json::field("levels", &Reading::levels));
}

}  // namespace qv::json_test

namespace qv::json {
namespace writer_test {
namespace {

using json_test::Badges;
using json_test::Event;
using json_test::EventType;
using json_test::Settings;

TEST(Write, KeepsDeclaredOrderAndWritesNoneAsNull) {
  const Badges badges{true, 7, std::nullopt};
  EXPECT_EQ(to_text(write(badges)), R"({"moderator":true,"fan_club_level":7,"note":null})");
  const Badges with_note{false, 0, "hi"};
  EXPECT_EQ(to_text(write(with_note)), R"({"moderator":false,"fan_club_level":0,"note":"hi"})");
}

TEST(Write, OmitIfNoneLeavesTheKeyOut) {
  Settings settings;
  settings.extra = Value{{"z", 1}, {"a", 2}};
  EXPECT_EQ(to_text(write(settings)), R"({"limit":600,"mode":"once","extra":{"a":2,"z":1},"label":null})");
  settings.hint = "h";
  EXPECT_EQ(to_text(write(settings)), R"({"limit":600,"mode":"once","extra":{"a":2,"z":1},"hint":"h","label":null})");
}

TEST(Write, NestedRecordsEnumerationsAndContainers) {
  Event event;
  event.v = 1;
  event.type = EventType::Comment;
  event.user = json_test::User{"u", "n", Badges{true, 1, std::nullopt}, 3};
  event.tags = {"x"};
  event.counts = {{"b", -2}, {"a", 1}};
  EXPECT_EQ(to_text(write(event)),
            R"({"v":1,"type":"comment","test":false,)"
            R"("user":{"user_id":"u","name":"n","badges":{"moderator":true,"fan_club_level":1,"note":null},"level":3},)"
            R"("tags":["x"],"counts":{"a":1,"b":-2}})");
  EXPECT_EQ(to_text(write(static_cast<EventType>(42))), "null");
}

TEST(Write, FloatMembersPrintShortest) {
  EXPECT_EQ(to_text(write(json_test::Reading{})), R"({"gain":0.1,"ratio":0.1,"levels":[1.0,0.3]})");
}

TEST(Write, WhatIsWrittenReadsBack) {
  Event event;
  event.v = 255;
  event.type = EventType::Like;
  event.test = true;
  event.user = json_test::User{"u", "n", Badges{false, 4294967295U, "n"}, std::nullopt};
  const auto back = read_text<Event>(to_text(write(event)));
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(to_text(write(*back)), to_text(write(event)));
}

TEST(ToValue, SortsKeysAtEveryLevel) {
  const auto value = to_value(Badges{true, 2, std::nullopt});
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(to_text(*value), R"({"fan_club_level":2,"moderator":true,"note":null})");
  const auto floats = to_value(json_test::Reading{});
  EXPECT_EQ(to_text(*floats), R"({"gain":0.1,"levels":[1.0,0.3],"ratio":0.1})");
  const auto list = to_value(std::vector<EventType>{EventType::Gift, EventType::Like});
  EXPECT_EQ(to_text(*list), R"(["gift","like"])");
}

TEST(ToValue, UsesToJsonForTypesWithoutShapeAndReportsItsFailure) {
  const auto money = to_value(json_test::Money{250});
  ASSERT_TRUE(money.has_value());
  EXPECT_EQ(to_text(*money), R"({"cents":250})");
  const auto refused = to_value(json_test::Money{-1});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "negative amount");
}

}  // namespace
}  // namespace writer_test
}  // namespace qv::json
