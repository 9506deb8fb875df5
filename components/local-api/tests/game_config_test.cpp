// Tests of `read_game_config`: the document's reading rules and the texts of its failures.
#include <gtest/gtest.h>

#include <functional>

#include "qv/local_api/game_config.hpp"

namespace qv::local_api {
namespace game_config_test {
namespace {

using live_actions::ParamValue;

// Builds a new valid document on every call, so a test can change its copy without touching the
// next one. Its single rule holds one parameter of each accepted kind (boolean, fraction, integer,
// string), listed out of key order on purpose for the checks below.
json::Value document() {
  return json::Value::parse(R"({
    "schema": "config/v1", "game_id": "g", "config_version": 3,
    "rules": [{
      "rule_id": "r1", "name": "Rosas", "enabled": true, "priority": 5, "cooldown_seconds": 10,
      "trigger": {"type": "comment", "match": "contains", "text": "hola", "case_sensitive": false},
      "actions": [{"action_key": "spawn", "params": {"b": true, "a": 1.5, "n": -3, "s": "3"}}]
    }]
  })");
}

TEST(ReadGameConfig, ReadsTheDocument) {
  const auto config = read_game_config(document());
  // A failed read must end the test here, since the lines below dereference the result.
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->config_version, 3);
  ASSERT_EQ(config->rules.size(), 1U);
  const auto& params = config->rules[0].actions[0].params;
  ASSERT_EQ(params.size(), 4U);
  // The document lists `b` first, so finding `a` at the front shows that the parameters are walked
  // in key order, not in document order.
  EXPECT_EQ(params.begin()->first, "a");
  EXPECT_EQ(params.at("a"), ParamValue{1.5});
  EXPECT_EQ(params.at("b"), ParamValue{true});
  // A whole number has to arrive as a 64-bit integer and not as a double; the comparison covers
  // the held type as well as the value.
  EXPECT_EQ(params.at("n"), ParamValue{std::int64_t{-3}});
  // The quoted "3" stays a string even though it would parse as a number.
  EXPECT_EQ(params.at("s"), ParamValue{std::string("3")});
}

// Each case makes one change to the valid document and states the full text of the failure, or
// null when the changed document must still read. Callers see these texts, so a change of wording
// fails here.
TEST(ReadGameConfig, ReadingRulesAndTheirTexts) {
  struct Case {
    const char* name;
    // A std::function, because the lambdas differ in type and some of them capture the helpers
    // below.
    std::function<void(json::Value&)> change;
    const char* error;  // null: reads
  };
  // The explicit reference return type matters: without it the lambda would return a copy, and a
  // case's edit would never reach the document.
  const auto rule = [](json::Value& d) -> json::Value& { return d["rules"][0]; };
  const auto trigger = [rule](json::Value& d) -> json::Value& { return rule(d)["trigger"]; };
  // The numeric cases sit at the edges of their types: 256 is one above the largest u8, -1 is one
  // below the smallest u32, and 2^63 is one above the largest i64, hence the unsigned literal. A
  // config_version of -5 reads, because that field is signed.
  const Case cases[] = {
      {"empty rules", [](json::Value& d) { d["rules"] = json::Value::array(); }, nullptr},
      {"schema and rules both absent: schema first",
       [](json::Value& d) {
         // With both fields gone only `schema` is reported, which fixes the order in which missing
         // fields are noticed.
         d.erase("schema");
         d.erase("rules");
       },
       "missing field `schema`"},
      {"no cooldown_seconds", [=](json::Value& d) { rule(d).erase("cooldown_seconds"); },
       "missing field `cooldown_seconds`"},
      {"no enabled", [=](json::Value& d) { rule(d).erase("enabled"); }, "missing field `enabled`"},
      {"priority 256", [=](json::Value& d) { rule(d)["priority"] = 256; }, "invalid value: integer `256`, expected u8"},
      {"cooldown -1", [=](json::Value& d) { rule(d)["cooldown_seconds"] = -1; },
       "invalid value: integer `-1`, expected u32"},
      {"config_version -5", [](json::Value& d) { d["config_version"] = -5; }, nullptr},
      {"config_version 2^63", [](json::Value& d) { d["config_version"] = 9223372036854775808ULL; },
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"a follow trigger holding gift_id", [=](json::Value& d) { trigger(d) = {{"type", "follow"}, {"gift_id", "1"}}; },
       nullptr},
      {"likes_every_n without n", [=](json::Value& d) { trigger(d) = {{"type", "likes_every_n"}}; },
       "missing field `n`"},
      {"type Gift", [=](json::Value& d) { trigger(d)["type"] = "Gift"; },
       "unknown variant `Gift`, expected one of `gift`, `any_gift`, `comment`, `likes_every_n`, `follow`, `share`, "
       "`subscribe`, `join`"},
      {"no type", [=](json::Value& d) { trigger(d).erase("type"); }, "missing field `type`"},
      {"type not a string", [=](json::Value& d) { trigger(d)["type"] = true; },
       "invalid type: boolean `true`, expected variant identifier"},
      {"trigger a string", [=](json::Value& d) { trigger(d) = "gift"; },
       R"(invalid type: string "gift", expected internally tagged enum Trigger)"},
      {"match Exact", [=](json::Value& d) { trigger(d)["match"] = "Exact"; },
       "unknown variant `Exact`, expected one of `exact`, `contains`, `starts_with`"},
      {"match as a single-key map", [=](json::Value& d) { trigger(d)["match"] = {{"contains", nullptr}}; }, nullptr},
      {"match as a map of two keys",
       [=](json::Value& d) { trigger(d)["match"] = {{"contains", nullptr}, {"exact", nullptr}}; },
       "invalid value: map, expected map with a single key"},
      {"a null parameter", [=](json::Value& d) { rule(d)["actions"][0]["params"]["x"] = nullptr; },
       "data did not match any variant of untagged enum ParamValue"},
      {"an array parameter", [=](json::Value& d) { rule(d)["actions"][0]["params"]["x"] = json::Value::array(); },
       "data did not match any variant of untagged enum ParamValue"},
      {"empty params", [=](json::Value& d) { rule(d)["actions"][0]["params"] = json::Value::object(); }, nullptr},
      {"one bad action in the last rule fails the document",
       [=](json::Value& d) {
         // Copies the good rule, so the document has two; the copy then gets a second action whose
         // key is the integer 1. The first rule and the copy's first action are still valid, yet
         // the whole read fails and no partial configuration comes back.
         d["rules"].push_back(rule(d));
         d["rules"][1]["actions"].push_back({{"action_key", 1}, {"params", json::Value::object()}});
       },
       "invalid type: integer `1`, expected a string"},
      {"rules not an array", [](json::Value& d) { d["rules"] = json::Value::object(); },
       "invalid type: map, expected a sequence"},
      {"a rule as an array too short", [](json::Value& d) { d["rules"][0] = json::Value::array({"r"}); },
       "invalid length 1, expected struct Rule with 7 elements"},
      {"the document as an array too long", [](json::Value& d) { d = json::Value::array({"s", "g", 1, json::Value::array(), 5}); },
       "invalid length 5, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so changes do not pile up.
    json::Value doc = document();
    c.change(doc);
    const auto read = read_game_config(doc);
    if (c.error == nullptr) {
      EXPECT_TRUE(read) << read.error();
    } else {
      // Reading error() is only defined when there is no value, so an unexpected success stops the
      // test before the next line.
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace game_config_test
}  // namespace qv::local_api
