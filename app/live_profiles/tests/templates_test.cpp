// Tests of the template documents (every kind in the three languages) and the catalogue.
#include "live_profiles/models/templates.hpp"

#include <gtest/gtest.h>

namespace qv::app::live_profiles {
namespace templates_test {
namespace {

using json::OrderedValue;

// The document with each rule id checked as a UUID text and replaced by "ID".
std::string without_ids(OrderedValue document) {
  for (OrderedValue& rule : document["rules"]) {
    EXPECT_EQ(rule["rule_id"].get<std::string>().size(), 36U);
    rule["rule_id"] = "ID";
  }
  return document.dump();
}

std::string golden(const std::string& name, const std::string& rules, bool input) {
  return R"({"schema":"live-profile/v1","profile_id":"","name":")" + name +
         R"(","profile_version":0,"games":[],"voice":{"preset_id":null,"reader_enabled":true,"reader_overrides":{}},)"
         R"("input":{"enabled":)" + (input ? "true" : "false") +
         R"(,"target":{"kind":"any","value":""},"max_actions_per_min":600,"max_pending":200,"stale_ms":15000},)"
         R"("tts_policy":"wait","global_cooldown_ms":0,"rules":[)" + rules + "]}";
}

std::string thanks(const std::string& rule_name, const std::string& text) {
  return R"({"rule_id":"ID","name":")" + rule_name +
         R"(","enabled":true,"priority":50,"cooldown_seconds":0,"cooldown_user_seconds":0,)"
         R"("trigger":{"type":"any_gift","min_count":1,"min_diamonds":0},"repeat":{"mode":"once","max":0},)"
         R"("actions":[{"action_key":"tts.say","params":{"text":")" + text + R"("}}]})";
}

std::string rose(const std::string& rule_name) {
  return R"({"rule_id":"ID","name":")" + rule_name +
         R"(","enabled":true,"priority":50,"cooldown_seconds":0,"cooldown_user_seconds":0,)"
         R"("trigger":{"type":"gift","gift_id":"5655","min_count":1,"min_diamonds":0},)"
         R"("repeat":{"mode":"per_unit","max":0},"actions":[{"action_key":"keys.press",)"
         R"("params":{"keys":"a","times":1,"interval_ms":100,"hold_ms":40}}]})";
}

TEST(Templates, EveryKindInTheThreeLanguages) {
  struct Case {
    TemplateArgs args;
    std::string document;
  };
  const Case cases[] = {
      {{}, golden("Perfil de live", "", false)},
      {{"blank", "en", {}}, golden("Live profile", "", false)},
      {{"blank", "pt-BR", {}}, golden("Perfil de live", "", false)},
      {{"thanks_voice", "es", {}},
       golden("Agradecer regalos con voz", thanks("Gracias por el regalo", "¡Gracias por {regalo}, {nombre}!"), false)},
      {{"thanks_voice", "pt", {}},
       golden("Agradecer presentes com voz", thanks("Obrigado pelo presente", "Obrigado pelo {gift_name}, {nickname}!"),
              false)},
      {{"thanks_voice", "en", {}},
       golden("Thank gifts with voice", thanks("Thanks for the gift", "Thanks for the {gift_name}, {nickname}!"), false)},
      {{"rose_key", "ES_mx", {}}, golden("Juego con teclas: rosa pulsa A", rose("Rosa pulsa A"), true)},
      {{"rose_key", "pt", {}}, golden("Jogo com teclas: rosa aperta A", rose("Rosa aperta A"), true)},
      {{"rose_key", "de", {}}, golden("Keyboard game: rose presses A", rose("Rose presses A"), true)},
      {{"blank", "", "  Noche  "}, golden("Noche", "", false)},
      {{"blank", "en", " \t "}, golden("Live profile", "", false)},
  };
  for (const Case& c : cases) {
    auto built = build_template(c.args);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(without_ids(*built), c.document) << c.args.kind.value_or("-") << " " << c.args.lang.value_or("-");
  }
  const auto first = build_template({"rose_key", {}, {}});
  const auto second = build_template({"rose_key", {}, {}});
  EXPECT_NE((*first)["rules"][0]["rule_id"], (*second)["rules"][0]["rule_id"]);
}

TEST(Templates, AnotherKindIsAnEnumError) {
  for (const char* kind : {"Blank", "rose", ""}) {
    const auto refused = build_template({kind, {}, {}});
    ASSERT_FALSE(refused.has_value()) << kind;
    EXPECT_EQ(refused.error().code, "COMMON_VALIDATION_FAILED");
    ASSERT_EQ(refused.error().fields.size(), 1U);
    EXPECT_EQ(refused.error().fields[0].field, "kind");
    EXPECT_EQ(refused.error().fields[0].rule, "enum");
    EXPECT_EQ(refused.error().fields[0].param, R"(["blank","thanks_voice","rose_key"])");
  }
}

TEST(Catalog, SevenActionsEachEndingWithStart) {
  const OrderedValue catalog = action_catalog_json();
  std::vector<std::string> keys;
  for (const OrderedValue& action : catalog) {
    keys.push_back(action["action_key"].get<std::string>());
    EXPECT_EQ(action["fields"].back()["key"], "start") << keys.back();
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"tts.say", "sound.play", "keys.press", "mouse.click", "mouse.move",
                                            "text.type", "wait"}));
  const OrderedValue& button = catalog[3]["fields"][0];
  EXPECT_EQ(button["label_key"], "agent.live_profiles.actions.mouse_click.button");
  EXPECT_EQ(button["help_key"], "agent.live_profiles.actions.mouse_click.button_help");
  EXPECT_EQ(button["options"][0]["label_key"], "agent.live_profiles.options.button.left");
}

}  // namespace
}  // namespace templates_test
}  // namespace qv::app::live_profiles
