// live_profiles/models/templates.cpp - the template documents and their texts.
#include "live_profiles/models/templates.hpp"

#include <array>
#include <string_view>

#include "live_profiles/services/errors.hpp"
#include "qv/live_actions/catalog.hpp"
#include "qv/text/ids.hpp"
#include "qv/text/unicode.hpp"

namespace qv::app::live_profiles {
namespace {

using json::OrderedValue;

// Builds a new profile document from a kind, a language and an optional name. The language is
// reduced to one of three values, which picks a row of the text table; the kind picks the default
// name and whether a ready-made rule is added to the common settings. The enumerators are row
// numbers of kTexts (0 English, 1 Portuguese, 2 Spanish), so both must be reordered together.
enum class Lang : std::uint8_t { En, Pt, Es };

// Entries 0 to 5, by language.
constexpr std::array<std::array<std::string_view, 6>, 3> kTexts = {{
    {"Live profile", "Thank gifts with voice", "Thanks for the gift", "Thanks for the {gift_name}, {nickname}!",
     "Keyboard game: rose presses A", "Rose presses A"},
    {"Perfil de live", "Agradecer presentes com voz", "Obrigado pelo presente", "Obrigado pelo {gift_name}, {nickname}!",
     "Jogo com teclas: rosa aperta A", "Rosa aperta A"},
    {"Perfil de live", "Agradecer regalos con voz", "Gracias por el regalo", "¡Gracias por {regalo}, {nombre}!",
     "Juego con teclas: rosa pulsa A", "Rosa pulsa A"},
}};

// An absent language counts as "es". Without a separator the whole text is the head; "pt-BR" gives
// "pt" and so Portuguese, "fr" gives English, and "-pt" has an empty head and so gives Spanish.
Lang lang_of(const std::optional<std::string>& lang) {
  const std::string text = lang.value_or("es");
  const std::string head = text::to_lower(text.substr(0, text.find_first_of("-_")));
  if (head.empty() || head == "es") return Lang::Es;
  if (head == "pt") return Lang::Pt;
  return Lang::En;
}

// The index is not checked and must stay below 6, the width of a row.
std::string_view entry(Lang lang, std::size_t index) { return kTexts[static_cast<std::size_t>(lang)][index]; }

// Builds the parts that the template rules share; the caller supplies what differs: name, repeat
// mode, trigger and actions.
OrderedValue template_rule(std::string_view name, std::string_view repeat_mode, OrderedValue trigger,
                           OrderedValue actions) {
  OrderedValue rule = OrderedValue::object();
  rule["rule_id"] = text::UuidGenerator().v7().to_string();
  rule["name"] = name;
  rule["enabled"] = true;
  rule["priority"] = 50;
  rule["cooldown_seconds"] = 0;
  rule["cooldown_user_seconds"] = 0;
  rule["trigger"] = std::move(trigger);
  rule["repeat"] = OrderedValue{{"mode", repeat_mode}, {"max", 0}};
  rule["actions"] = std::move(actions);
  return rule;
}

}  // namespace

// Checks the kind first, so an unknown one fails before anything is built. The match is exact and
// case-sensitive; an absent kind means "blank".
std::expected<OrderedValue, platform::CommandError> build_template(const TemplateArgs& args) {
  const std::string kind = args.kind.value_or("blank");
  if (kind != "blank" && kind != "thanks_voice" && kind != "rose_key") {
    return std::unexpected(settings_field_error("kind", "enum", R"(["blank","thanks_voice","rose_key"])"));
  }
  const Lang lang = lang_of(args.lang);
  // Entries 0, 1 and 4 are the profile names; 2 and 5 are rule names and 3 is the spoken text.
  const std::size_t name_entry = kind == "blank" ? 0 : kind == "thanks_voice" ? 1 : 4;
  std::string name(entry(lang, name_entry));
  if (args.name) {
    // The trimmed text is a view into the argument, so it is copied into the name rather than
    // kept.
    const std::string_view trimmed = text::trim(*args.name);
    if (!trimmed.empty()) name = std::string(trimmed);
  }

  OrderedValue input = OrderedValue::object();
  // Keyboard input starts enabled just for the template whose rule presses a key.
  input["enabled"] = kind == "rose_key";
  input["target"] = OrderedValue{{"kind", "any"}, {"value", ""}};
  input["max_actions_per_min"] = 600;
  input["max_pending"] = 200;
  input["stale_ms"] = 15000;
  OrderedValue voice = OrderedValue::object();
  voice["preset_id"] = nullptr;
  voice["reader_enabled"] = true;
  voice["reader_overrides"] = OrderedValue::object();

  OrderedValue rules = OrderedValue::array();
  if (kind == "thanks_voice") {
    OrderedValue trigger = OrderedValue::object();
    trigger["type"] = "any_gift";
    trigger["min_count"] = 1;
    trigger["min_diamonds"] = 0;
    OrderedValue say = OrderedValue::object();
    say["action_key"] = "tts.say";
    // The text is stored with its braces as they stand; nothing in this function fills them in.
    say["params"] = OrderedValue{{"text", entry(lang, 3)}};
    rules.push_back(template_rule(entry(lang, 2), "once", std::move(trigger), OrderedValue::array({say})));
  } else if (kind == "rose_key") {
    OrderedValue trigger = OrderedValue::object();
    trigger["type"] = "gift";
    trigger["gift_id"] = "5655";
    trigger["min_count"] = 1;
    trigger["min_diamonds"] = 0;
    OrderedValue params = OrderedValue::object();
    params["keys"] = "a";
    params["times"] = 1;
    params["interval_ms"] = 100;
    params["hold_ms"] = 40;
    OrderedValue press = OrderedValue::object();
    press["action_key"] = "keys.press";
    press["params"] = std::move(params);
    // With "per_unit" and times 1, a gift of 3 roses means 3 presses, where "once" above speaks
    // one time whatever the count.
    rules.push_back(template_rule(entry(lang, 5), "per_unit", std::move(trigger), OrderedValue::array({press})));
  }

  OrderedValue document = OrderedValue::object();
  document["schema"] = "live-profile/v1";
  document["profile_id"] = "";
  document["name"] = name;
  document["profile_version"] = 0;
  document["games"] = OrderedValue::array();
  document["voice"] = std::move(voice);
  document["input"] = std::move(input);
  document["tts_policy"] = "wait";
  document["global_cooldown_ms"] = 0;
  document["rules"] = std::move(rules);
  return document;
}

OrderedValue action_catalog_json() { return live_actions::catalog_json(live_actions::action_catalog()); }

}  // namespace qv::app::live_profiles
