// Tests of reading and checking an overlay's sources object.
#include "qv/local_api/source_def.hpp"

#include <gtest/gtest.h>

namespace qv::local_api {
namespace source_def_test {
namespace {

// Runs JSON text through compile_sources and checks either the error text it returns or the
// definitions it builds. The helper turns the text of a JSON object into the JsonMap that the
// compiler takes, one entry per source name. The first test walks a table of refused inputs and
// expects validate_sources to give the same text for each of them. The second compiles one
// accepted object and reads back filled-in defaults, normalised texts and seconds turned into
// milliseconds.
JsonMap sources(std::string_view text) {
  const json::Value parsed = json::Value::parse(text);
  JsonMap out;
  for (const auto& [key, value] : parsed.items()) out.emplace(key, value);
  return out;
}

// An input may hold several problems, but one text comes back, so the order of the checks is part
// of what is tested. Nine sources of which the last has a bad op give the count error, and a bad
// op in "a" is reported before a bad event type in "b".
TEST(SourceDef, RefusesWithTheFirstProblemsText) {
  struct Case {
    std::string_view sources;
    // The whole text is compared, so a change to any word, accent or quote mark in a message has
    // to be made here too.
    std::string_view error;
  };
  // Many rows sit just past a limit: a name of 25 letters, top 11, 3601 seconds, seven add rules.
  // Others fix less visible rules. Of the unknown fields "zeta" and "beta" it is "beta" that is
  // named, though it is written second. Positions in add count from zero, so the second rule is
  // add[1]. The options "Rojo" and "..." are refused like a single option, because "..." has no
  // text left once punctuation is removed.
  const Case cases[] = {
      {R"({"a":{"op":"sum"},"b":{"op":"sum"},"c":{"op":"sum"},"d":{"op":"sum"},"e":{"op":"sum"},
           "f":{"op":"sum"},"g":{"op":"sum"},"h":{"op":"sum"},"i":{"op":"nope"}})",
       "más de 8 fuentes"},
      {R"({"Top":{"op":"sum"}})", "sources.Top: nombre inválido"},
      {R"({"1a":{"op":"sum"}})", "sources.1a: nombre inválido"},
      {R"({"abcdefghijklmnopqrstuvwxy":{"op":"sum"}})", "sources.abcdefghijklmnopqrstuvwxy: nombre inválido"},
      {R"({"a":[]})", "sources.a: se esperaba un objeto"},
      {R"({"a":{"op":"nope"},"b":{"op":"sum","on":"boom"}})", "sources.a.op: «nope» no existe"},
      {R"({"a":{"on":"gift"}})", "sources.a.op: «» no existe"},
      {R"({"a":{"op":3}})", "sources.a.op: se esperaba texto"},
      {R"({"a":{"op":"sum","on":["gift",1]}})", "sources.a.on: tipo de evento desconocido"},
      {R"({"a":{"op":"sum","value":"gift.count","on":["gift","like"]}})",
       "sources.a.value: no corresponde a los eventos de `on`"},
      {R"({"a":{"op":"sum","value":"gift.weight"}})", "sources.a.value: «gift.weight» no existe"},
      {R"({"a":{"op":"sum","value":7}})", "sources.a.value: se esperaba texto"},
      {R"({"a":{"op":"board","on":"like","value":"like.total_max"}})",
       "sources.a.value: like.total_max no sirve para un ranking"},
      {R"({"a":{"op":"board","top":5.5}})", "sources.a.top: entero entre 1 y 10"},
      {R"({"a":{"op":"board","top":"5"}})", "sources.a.top: entero entre 1 y 10"},
      {R"({"a":{"op":"board","top":11}})", "sources.a.top: entero entre 1 y 10"},
      {R"({"a":{"op":"last","on":["gift","comment"]}})", "sources.a.on: last no guarda comentarios ni viewers"},
      {R"({"a":{"op":"gauge","on":"like"}})", "sources.a.on: gauge solo lee viewers"},
      {R"({"a":{"op":"tally","on":"like","options":["a","b"]}})", "sources.a.on: tally solo lee comment"},
      {R"({"a":{"op":"tally","on":"comment","match":"exact","options":["a","b"]}})", "sources.a.match: solo index_or_text"},
      {R"({"a":{"op":"tally","on":"comment","options":["Rojo","..."]}})", "sources.a.options: entre 2 y 6 textos"},
      {R"({"a":{"op":"tally","on":"comment","options":["Rojo"]}})", "sources.a.options: entre 2 y 6 textos"},
      {R"({"a":{"op":"tally","on":"comment","options":["a","b"],"change_vote":1}})",
       "sources.a.change_vote: se esperaba true o false"},
      {R"({"a":{"op":"sum","top":3}})", "sources.a: campo desconocido «top»"},
      {R"({"a":{"op":"sum","zeta":1,"beta":2}})", "sources.a: campo desconocido «beta»"},
      {R"({"a":{"op":"sum","scope":"forever"}})", "sources.a.scope: live o round"},
      {R"({"a":{"op":"sum","per_user":"twice"}})", "sources.a.per_user: all u once"},
      {R"({"a":{"op":"sum","when":5}})", "sources.a.when: se esperaba texto"},
      {R"({"a":{"op":"sum","cooldown_s":3601}})", "sources.a.cooldown_s: entero entre 0 y 3600"},
      {R"({"a":{"op":"sum","where":[]}})", "sources.a.where: se esperaba un objeto"},
      {R"({"a":{"op":"sum","where":{"ids":[]}}})", "sources.a.where: campo desconocido «ids»"},
      {R"({"a":{"op":"sum","where":{"gift_ids":["12a"]}}})", "sources.a.where.gift_ids: solo dígitos"},
      {R"({"a":{"op":"sum","where":{"gift_ids":"12"}}})", "sources.a.where.gift_ids: lista de hasta 50 textos"},
      {R"({"a":{"op":"sum","where":{"text_any":[""]}}})", "sources.a.where.text_any: texto vacío o largo"},
      {R"({"a":{"op":"sum","where":{"min_diamonds":-1}}})", "sources.a.where.min_diamonds: entero entre 0 y 1000000000"},
      {R"({"fight":{"op":"timer","add":[{"on":"gift"},{"on":["gift","like"]}]}})",
       "sources.fight.add[1].on: un tipo de evento"},
      {R"({"fight":{"op":"timer","add":[{"on":"viewers"}]}})", "sources.fight.add[0].on: un tipo de evento"},
      {R"({"fight":{"op":"timer","add":[{"on":"follow","per":"unit","every":100,"seconds":1}]}})",
       "sources.fight.add[0].per: no corresponde al evento"},
      {R"({"fight":{"op":"timer","add":[{"on":"like","per":"diamond"}]}})",
       "sources.fight.add[0].per: no corresponde al evento"},
      {R"({"fight":{"op":"timer","add":[{"on":"like","seconds":3601}]}})",
       "sources.fight.add[0].seconds: entero entre -3600 y 3600"},
      {R"({"fight":{"op":"timer","add":[{"on":"like","x":1}]}})", "sources.fight.add[0]: campo desconocido «x»"},
      {R"({"fight":{"op":"timer","add":[1]}})", "sources.fight.add[0]: se esperaba un objeto"},
      {R"({"fight":{"op":"timer","add":[{},{},{},{},{},{},{}]}})", "sources.fight.add: hasta 6 reglas"},
      {R"({"fight":{"op":"timer","snipe":{"last_s":0}}})", "sources.fight.snipe.last_s: entero entre 1 y 600"},
      {R"({"fight":{"op":"timer","initial_s":0}})", "sources.fight.initial_s: entero entre 1 y 604800"},
      {R"({"fight":{"op":"timer","when":"x"}})", "sources.fight.when: un timer o gate no lleva when"},
      {R"({"a":{"op":"board","when":"fight"},"fight":{"op":"sum"}})", "sources.a.when: «fight» no es un timer o gate"},
      {R"({"a":{"op":"board","when":"nope"}})", "sources.a.when: «nope» no es un timer o gate"},
      {R"({"a":{"op":"board","when":"a"}})", "sources.a.when: «a» no es un timer o gate"},
      // A "when" error waits until every source compiled.
      {R"({"a":{"op":"board","when":"nope"},"b":{"op":"sum","on":"x"}})", "sources.b.on: tipo de evento desconocido"},
  };
  for (const Case& c : cases) {
    const std::expected<SourceDefs, std::string> result = compile_sources(sources(c.sources));
    // Stops the whole test if a row compiles, because reading error() from a result that holds a
    // value is undefined. The source text is printed since the rows have no names.
    ASSERT_FALSE(result) << c.sources;
    EXPECT_EQ(result.error(), c.error) << c.sources;
    EXPECT_EQ(validate_sources(sources(c.sources)), c.error);
  }
}

// The six sources share one object so that "board" can name "fight" in its when although "fight"
// comes later in the text: references do not depend on the order of writing.
TEST(SourceDef, ReadsDefaultsAndForms) {
  const auto defs = compile_sources(sources(R"({
    "a_1": {"op": "sum"},
    "viewers": {"op": "gauge"},
    "board": {"op": "board", "on": ["gift", "gift"], "value": "gift.diamonds_total", "top": 5.0, "when": "fight",
              "cooldown_s": 10, "per_user": "once"},
    "poll": {"op": "tally", "on": "comment", "options": ["Rojo", "Azul"], "change_vote": null,
             "where": {"text_any": ["¡Sí!", "..."]}},
    "quiet": {"op": "sum", "on": "comment", "where": {"text_any": ["?!", "..."]}},
    "fight": {"op": "timer", "initial_s": 300, "add": [{"on": "like", "per": "unit", "every": 100, "seconds": 1},
              {"on": "follow", "seconds": 0}], "snipe": {}}
  })"));
  // Has to stop the test here, since every check below reads through defs, which holds no value
  // after a failure.
  ASSERT_TRUE(defs) << defs.error();
  const SourceDef& sum = defs->at("a_1");
  // An omitted on stays an empty list for a sum; it is not expanded into a list of event types.
  EXPECT_TRUE(sum.on.empty());
  EXPECT_EQ(sum.scope, SourceScope::Live);
  EXPECT_EQ(std::get<op::Sum>(sum.op).value, ValueKind::One);
  // A gauge reads a single event type, so here the omitted on is filled in, unlike the sum above.
  EXPECT_EQ(defs->at("viewers").on, std::vector<EventCode>{EventCode::Viewers});

  const SourceDef& board = defs->at("board");
  // The input lists "gift" twice and the repeat is dropped.
  EXPECT_EQ(board.on, std::vector<EventCode>{EventCode::Gift});
  // The number 5.0 is accepted because its value is whole; the refusal table has 5.5 and the text
  // "5" as errors.
  EXPECT_EQ(std::get<op::Board>(board.op).top, 5);
  EXPECT_EQ(board.when, "fight");
  EXPECT_EQ(board.cooldown_ms, 10'000U);
  EXPECT_EQ(board.per_user, PerUser::Once);

  const SourceDef& poll = defs->at("poll");
  // Options are kept in their normalised form, so "Rojo" is stored as "rojo" and comments can be
  // matched whatever their case.
  EXPECT_EQ(std::get<op::Tally>(poll.op).options, (std::vector<std::string>{"rojo", "azul"}));
  // A null reads like an absent field and gives false, while the number 1 is refused in the table
  // above.
  EXPECT_FALSE(std::get<op::Tally>(poll.op).change_vote);
  // "¡Sí!" loses its marks, its accent and its capital and becomes "si". "..." normalises to
  // nothing and is left out without an error.
  EXPECT_EQ(poll.where.text_any, std::vector<std::string>{"si"});
  // Both texts of this source normalise to nothing, which still compiles and leaves the list
  // empty. A text that is empty as written is refused instead.
  EXPECT_EQ(defs->at("quiet").where.text_any, std::vector<std::string>{});

  const SourceDef& fight = defs->at("fight");
  // A timer without a scope belongs to the round, whereas the sum above defaults to live.
  EXPECT_EQ(fight.scope, SourceScope::Round);
  const auto& timer = std::get<op::Timer>(fight.op);
  EXPECT_EQ(timer.initial_ms, 300'000);
  // Zero stands for an omitted max_s.
  EXPECT_EQ(timer.max_ms, 0);
  ASSERT_EQ(timer.add.size(), 1U);  // the rule of 0 seconds is dropped
  // The rule reads as one second, stored as 1000 ms, for every 100 likes.
  EXPECT_EQ(timer.add[0], (AddRule{EventCode::Like, AddPer::Unit, 100, 1000}));
  // An empty snipe object still turns sniping on, with gifts as the trigger and 10 s and 15 s as
  // its last_s and add_s.
  EXPECT_EQ(timer.snipe, (Snipe{{EventCode::Gift}, 10'000, 15'000}));

  // No sources at all is a valid input that gives an empty result, not an error.
  EXPECT_TRUE(compile_sources({})->empty());
}

}  // namespace
}  // namespace source_def_test
}  // namespace qv::local_api
