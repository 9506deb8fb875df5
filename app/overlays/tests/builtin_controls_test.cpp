// Tests of the built-in package's behaviour: the controls of every kind, their options and
// defaults, the sources the kinds resolve to with their defaults, and their actions.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtin_fixture.hpp"
#include "overlays/effective_params.hpp"
#include "overlays/templates.hpp"
#include "qv/json/json.hpp"

namespace qv::app::overlays {
namespace builtin_controls_test {
namespace {

using testing::builtin;
using testing::builtin_kind;

// One field as "key|type|default|limits|unit|shown|label|help".
std::string signature(const Field& field) {
  // The type text gains a suffix for the control's look and for the kind of list item, so one
  // string such as "bool/checkbox" or "list/gift" pins both the type and its variant. A field with
  // neither option keeps the bare type, as viewers' "show_peak" does with "bool".
  std::string type(field_type_text(field.type));
  // An appearance other than Checkbox prints as "/pills", so a further enumerator would need its
  // own branch here to be told apart.
  if (field.appearance) type += field.appearance == Appearance::Checkbox ? "/checkbox" : "/pills";
  if (field.item_type) type += field.item_type == ItemType::Gift ? "/gift" : "/text";
  // llround gives "1" where std::to_string on a double would give "1.000000". A fractional limit
  // is rounded to the nearest whole number, and an absent one prints as "-".
  const auto number = [](const std::optional<double>& value) {
    return value ? std::to_string(std::llround(*value)) : std::string("-");
  };
  std::string limits;
  // One bound is enough to print the range: a field with a minimum of 1 and no maximum would read
  // "1..-".
  if (field.min || field.max) limits = number(field.min) + ".." + number(field.max);
  // Length limits replace a numeric range instead of joining it. An absent bound prints as 0 here,
  // not as "-", so absent and zero look the same in this part.
  if (field.min_length || field.max_length) {
    limits = std::to_string(field.min_length.value_or(0)) + ".." + std::to_string(field.max_length.value_or(0)) + " chars";
  }
  // The item count also replaces what came before, while the item length is appended after it. The
  // options of chat_poll therefore read "items<=6 item<=24", and the gift lists, which set no item
  // length, stop at "items<=10".
  if (field.max_items) limits = "items<=" + std::to_string(*field.max_items);
  if (field.item_max_length) limits += " item<=" + std::to_string(*field.item_max_length);
  // The star marks a unit that is translated: "diamantes*" has a text per language, while "s" is
  // shown as it stands.
  const std::string unit = field.unit.value_or("") + (field.unit_i18n ? "*" : "");
  std::string shown;
  // The compared value is printed as JSON, so a string keeps its quotes and a boolean has none:
  // mode="gifts" against timed=true. A condition without a value prints as null.
  if (field.visible_if) shown = field.visible_if->key + "=" + json::to_text(field.visible_if->equals.value_or(nullptr));
  // The default is JSON too, which keeps the text "5655" of a gift field apart from the number
  // 5655. A field without help ends in a bare "|".
  return field.key + "|" + type + "|" + json::to_text(field.default_value) + "|" + limits + "|" + unit + "|" + shown +
         "|" + field.label + "|" + field.help.value_or("");
}

TEST(BuiltinPackage, ControlsOfEveryKind) {
  // A kind with an empty list is still listed, because the loop below looks up each kind of the
  // manifest and expects to find it. The lists follow the order of the controls, which the
  // comparison checks as well.
  const std::map<std::string_view, std::vector<std::string_view>> expected{
      {"top_gifters", {}},
      {"top_likes", {}},
      {"activity_feed",
       {"gifts|bool/checkbox|true||||Regalos|", "follows|bool/checkbox|true||||Seguidores|",
        "shares|bool/checkbox|true||||Compartidos|", "subs|bool/checkbox|true||||Suscripciones|",
        "likes|bool/checkbox|false||||Likes|", "joins|bool/checkbox|false||||Llegadas al live|",
        "min_diamonds|int|1|1..100000|diamantes*|gifts=true|Regalos desde|",
        "row_life|int|0|0..3600|s||Cada fila dura|0 = queda hasta que la reemplaza otra"}},
      {"goal_bar",
       {"metric|select/pills|\"likes\"||||Qué cuenta|", "gift|gift|\"5655\"|||metric=\"gift\"|Regalo|",
        "goal|int|1000|1..100000000|||Meta|", "on_reach|select/pills|\"next\"||||Al llegar a la meta|",
        "from|select/pills|\"live\"||||Desde cuándo cuenta|"}},
      {"last_event",
       {"gifts|bool/checkbox|true||||Regalos|", "follows|bool/checkbox|true||||Seguidores|",
        "shares|bool/checkbox|true||||Compartidos|", "subs|bool/checkbox|true||||Suscripciones|",
        "min_diamonds|int|1|1..100000|diamantes*|gifts=true|Regalos desde|",
        "hide_after|int|0|0..3600|s||Ocultar después de|0 = no se oculta"}},
      {"live_king",
       {"metric|select/pills|\"diamonds\"||||Corona por|",
        "show_challenger|bool|true||||Mostrar al retador y cuánto le falta|"}},
      {"new_followers",
       {"goal|int|50|0..1000000|||Meta de seguidores|0 = sin meta",
        "from|select/pills|\"live\"||||Desde cuándo cuenta|"}},
      {"viewers",
       {"show_peak|bool|true||||Mostrar el pico|", "show_unique|bool|false||||Mostrar espectadores únicos|",
        "show_chart|bool|true||||Mostrar la gráfica|"}},
      {"chat_poll",
       {"question|text|\"¿Qué jugamos ahora?\"|1..80 chars|||Pregunta|",
        "options|list/text|[\"Minecraft\",\"Roblox\",\"Fortnite\"]|items<=6 item<=24|||Opciones|"
        "Entre 2 y 6. En el chat se vota con el número o el texto de la opción.",
        "change_vote|bool|true||||Permitir cambiar el voto|", "show_percent|bool|true||||Mostrar porcentajes|",
        "timed|bool|true||||Con tiempo|", "duration|int|60|10..86400|s|timed=true|Duración|"}},
      {"team_battle",
       {"mode|select/pills|\"gifts\"||||Cómo se suma|", "a_name|text|\"Rojo\"|1..20 chars|||Equipo 1|",
        "a_color|color|\"#FF3B5C\"||||Color del equipo 1|",
        "a_gifts|list/gift|[\"5655\"]|items<=10||mode=\"gifts\"|Regalos del equipo 1|",
        "a_words|list/text|[\"rojo\",\"1\"]|items<=10 item<=20||mode=\"chat\"|Palabras del equipo 1|",
        "b_name|text|\"Azul\"|1..20 chars|||Equipo 2|", "b_color|color|\"#2F80FF\"||||Color del equipo 2|",
        "b_gifts|list/gift|[\"5269\"]|items<=10||mode=\"gifts\"|Regalos del equipo 2|",
        "b_words|list/text|[\"azul\",\"2\"]|items<=10 item<=20||mode=\"chat\"|Palabras del equipo 2|",
        "cooldown|int|5|0..60|s|mode=\"chat\"|Espera entre mensajes de una persona|",
        "goal|int|0|0..100000000|||Meta|0 = sin meta: gana quien tenga más al terminar",
        "timed|bool|true||||Con tiempo|", "duration|int|180|10..86400|s|timed=true|Duración|"}},
      {"timer",
       {"mode|select/pills|\"timer\"||||Modo|", "duration|int|300|10..86400|s||Duración|",
        "per_diamond|int|0|0..600|s|mode=\"timer\"|Segundos por diamante|",
        "per_follow|int|0|0..600|s|mode=\"timer\"|Segundos por seguidor|",
        "like_seconds|int|0|0..600|s|mode=\"timer\"|Segundos por likes|",
        "like_every|int|100|1..100000||mode=\"timer\"|Cada cuántos likes|",
        "max_s|int|0|0..86400|s|mode=\"timer\"|Tiempo máximo|0 = sin máximo",
        "min_bid|int|1|1..100000|diamantes*|mode=\"auction\"|Puja mínima|",
        "snipe|bool|true|||mode=\"auction\"|Antirremate|Una puja en los últimos segundos suma tiempo",
        "snipe_last|int|10|1..120|s|mode=\"auction\"|Últimos segundos|",
        "snipe_add|int|15|1..300|s|mode=\"auction\"|Segundos que suma|"}},
  };
  // The loop is driven by the manifest, not by the table. That no kind has gone missing is checked
  // by the catalogue test, which compares the number of kinds and their order.
  for (const Kind& kind : builtin().manifest.kinds) {
    SCOPED_TRACE(kind.id);
    const Controls& controls = kind.controls;
    EXPECT_EQ(controls.schema, "quorvane-controls/v1");
    EXPECT_TRUE(controls.groups.empty() && controls.sections.empty() && controls.presets.empty());
    std::vector<std::string> fields;
    for (const Field& field : controls.config) {
      fields.push_back(signature(field));
      // The signature doesn't print these members, so they are checked to be unset here. Without
      // this, a built-in control could gain a step or slots and its signature would still match.
      EXPECT_FALSE(field.step || field.slots || field.actions || field.team_param || field.multiline);
      EXPECT_TRUE(field.teams.empty() && field.slot_params.empty());
    }
    // A kind without a row makes at() throw, which GoogleTest reports as a failure, so a new kind
    // needs an entry even when it has no controls.
    const auto& want = expected.at(kind.id);
    // The table holds string views and is copied into strings so that both sides have one type and
    // a mismatch prints both lists in full.
    EXPECT_EQ(fields, std::vector<std::string>(want.begin(), want.end()));
  }
}

TEST(BuiltinPackage, SelectOptions) {
  // Each key is the kind and the field joined by a dot. The value lists the options as value:label
  // in their shown order, separated by semicolons.
  const std::map<std::string, std::string> expected{
      {"goal_bar.metric", "likes:Likes;diamonds:Diamantes;gift:Un regalo;follows:Seguidores;shares:Compartidos"},
      {"goal_bar.on_reach", "next:Sube a la siguiente meta;keep:Queda llena"},
      {"goal_bar.from", "live:Todo el live;now:Desde que lo creas o reinicias"},
      {"live_king.metric", "diamonds:Diamantes;likes:Likes"},
      {"new_followers.from", "live:Todo el live;now:Desde que lo creas o reinicias"},
      {"team_battle.mode", "gifts:Con regalos;chat:Con palabras en el chat"},
      {"timer.mode", "timer:Cuenta regresiva;auction:Subasta"},
  };
  std::map<std::string, std::string> found;
  for (const Kind& kind : builtin().manifest.kinds) {
    for (const Field& field : kind.controls.config) {
      // The field type alone decides what is collected. A select with no options is still
      // recorded, with an empty text, and so shows up as a difference.
      if (field.type != FieldType::Select) continue;
      std::string options;
      for (const SelectOption& option : field.options) options += (options.empty() ? "" : ";") + option.value + ":" + option.label;
      found[kind.id + "." + field.key] = options;
    }
  }
  // Comparing the two maps whole catches a select that was added as well as one that was removed.
  EXPECT_EQ(found, expected);
}

TEST(BuiltinPackage, DefaultsPassTheirOwnChecks) {
  for (const Kind& kind : builtin().manifest.kinds) {
    SCOPED_TRACE(kind.id);
    // An empty set of parameters leaves each value to its default, so a problem here would mean
    // that a default breaks the limits of its own field.
    const EffectiveParams defaults = effective_params(kind, {});
    EXPECT_TRUE(defaults.problems.empty());
    // The result is fed back in as if a user had saved it. The second pass must accept it without
    // problems and return it unchanged, so filling in defaults is stable when repeated.
    const EffectiveParams again = effective_params(kind, defaults.params);
    EXPECT_TRUE(again.problems.empty());
    EXPECT_EQ(again.params, defaults.params);
  }
}

TEST(BuiltinPackage, SourcesWithDefaults) {
  // The expected texts are compared character by character, with object keys in alphabetical
  // order. They also tie sources to control defaults: activity_feed has likes and joins off by
  // default, and its "on" list holds just gift, follow, share and subscribe; goal_bar counts likes
  // by default and sums "like.total_max".
  const std::map<std::string_view, std::string_view> expected{
      {"top_gifters", R"({"board":{"on":["gift"],"op":"board","top":10,"value":"gift.diamonds_total"}})"},
      {"top_likes", R"({"board":{"on":["like"],"op":"board","top":10,"value":"like.count"}})"},
      {"activity_feed", R"({"feed":{"n":10,"on":["gift","follow","share","subscribe"],"op":"last",)"
                        R"("where":{"min_diamonds":1}}})"},
      {"goal_bar", R"({"total":{"on":["like"],"op":"sum","per_user":"all","scope":"live","value":"like.total_max"}})"},
      {"last_event", R"({"last":{"n":1,"on":["gift","follow","share","subscribe"],"op":"last",)"
                     R"("where":{"min_diamonds":1}}})"},
      {"live_king", R"({"board":{"on":["gift"],"op":"board","top":2,"value":"gift.diamonds_total"}})"},
      {"new_followers", R"({"count":{"on":["follow"],"op":"unique","scope":"live"},)"
                        R"("last":{"n":1,"on":["follow"],"op":"last","scope":"live"}})"},
      {"viewers", R"({"viewers":{"on":["viewers"],"op":"gauge"}})"},
  };
  for (const auto& [id, text] : expected) {
    // An unknown id is reported by builtin_kind, which then returns an empty kind, so the loop can
    // go on to the remaining rows.
    const Kind& kind = builtin_kind(id);
    const SourceMap sources = resolve_sources(kind.sources, effective_params(kind, {}).params);
    // The resolved sources are gathered in one object, so a single comparison covers their names,
    // their number and their contents.
    json::Value out = json::Value::object();
    for (const auto& [name, source] : sources) out[name] = source;
    EXPECT_EQ(json::to_text(out), text) << id;
  }
  // For these kinds the test asks just that the defaults resolve to something. The names of their
  // sources are pinned by the catalogue test.
  for (const std::string_view id : {"chat_poll", "team_battle", "timer"}) {
    const Kind& kind = builtin_kind(id);
    EXPECT_FALSE(resolve_sources(kind.sources, effective_params(kind, {}).params).empty()) << id;
  }
}

// One action as "id|icon|primary|confirm|do|when|if".
std::string signature(const Action& action) {
  std::string when;
  if (action.when) {
    when = action.when->source + ":";
    // A text that still ends in the colon has no state yet, so the first one is added without a
    // comma: "poll:", then "poll:idle", then "poll:idle,ended".
    for (const std::string& state : action.when->in) when += (when.back() == ':' ? "" : ",") + state;
  }
  std::string condition;
  if (action.condition) {
    // Written like the visibility condition of a field, so timed=true means the same in both
    // tables.
    condition = action.condition->key + "=" + json::to_text(action.condition->equals.value_or(nullptr));
  }
  // The commands are printed as a JSON array, which makes their order part of the signature:
  // "new_round" has to stay ahead of "start" or "reset" where both occur.
  return action.id + "|" + action.icon + "|" + (action.primary ? "primary" : "") + "|" +
         (action.confirm ? "confirm" : "") + "|" + json::to_text(json::Value(action.commands)) + "|" + when + "|" +
         condition;
}

TEST(BuiltinPackage, ActionsOfEveryKind) {
  // Kinds without actions are left out of this table. In team_battle and timer, start is offered
  // when idle or ended and resume when paused, so the two primary buttons don't share a state. In
  // team_battle, pause and add30 also need timed=true, as a battle without a time limit has no
  // countdown to change.
  const std::map<std::string_view, std::vector<std::string>> expected{
      {"activity_feed", {R"(clear|eraser|||[{"cmd":"reset"}]||)"}},
      {"goal_bar", {R"(reset|rotate-ccw||confirm|[{"cmd":"new_round"},{"cmd":"reset"}]||)"}},
      {"last_event", {R"(clear|eraser|||[{"cmd":"reset"}]||)"}},
      {"new_followers", {R"(reset|rotate-ccw||confirm|[{"cmd":"new_round"},{"cmd":"reset"}]||)"}},
      {"chat_poll",
       {R"(open|play|primary||[{"cmd":"new_round"},{"cmd":"start","source":"poll"}]|poll:idle,ended|)",
        R"(add30|plus|||[{"cmd":"add","seconds":30,"source":"poll"}]|poll:running|timed=true)",
        R"(close|square|||[{"cmd":"end","source":"poll"}]|poll:running,paused|)",
        R"(reset|rotate-ccw||confirm|[{"cmd":"new_round"}]|poll:ended|)"}},
      {"team_battle",
       {R"(start|play|primary||[{"cmd":"new_round"},{"cmd":"start","source":"fight"}]|fight:idle,ended|)",
        R"(pause|pause|||[{"cmd":"pause","source":"fight"}]|fight:running|timed=true)",
        R"(resume|play|primary||[{"cmd":"resume","source":"fight"}]|fight:paused|)",
        R"(add30|plus|||[{"cmd":"add","seconds":30,"source":"fight"}]|fight:running,paused|timed=true)",
        R"(end|square||confirm|[{"cmd":"end","source":"fight"}]|fight:running,paused|)",
        R"(reset|rotate-ccw||confirm|[{"cmd":"new_round"}]|fight:ended,paused|)"}},
      {"timer",
       {R"(start|play|primary||[{"cmd":"new_round"},{"cmd":"start","source":"clock"}]|clock:idle,ended|)",
        R"(pause|pause|||[{"cmd":"pause","source":"clock"}]|clock:running|)",
        R"(resume|play|primary||[{"cmd":"resume","source":"clock"}]|clock:paused|)",
        R"(add30|plus|||[{"cmd":"add","seconds":30,"source":"clock"}]|clock:running,paused|)",
        R"(sub30|minus|||[{"cmd":"add","seconds":-30,"source":"clock"}]|clock:running,paused|)",
        R"(end|square||confirm|[{"cmd":"end","source":"clock"}]|clock:running,paused|)",
        R"(reset|rotate-ccw||confirm|[{"cmd":"new_round"}]|clock:ended,paused|)"}},
  };
  for (const Kind& kind : builtin().manifest.kinds) {
    SCOPED_TRACE(kind.id);
    std::vector<std::string> actions;
    for (const Action& action : kind.actions) actions.push_back(signature(action));
    const auto found = expected.find(kind.id);
    // A kind that isn't in the table must have no actions, so adding one to viewers, for example,
    // fails until the table has a row for it.
    EXPECT_EQ(actions, found != expected.end() ? found->second : std::vector<std::string>{});
    // Every `when` names one of the kind's sources.
    for (const Action& action : kind.actions) {
      if (action.when) {
        EXPECT_EQ(kind.sources.count(action.when->source), 1U) << action.id;
      }
    }
  }
}

}  // namespace
}  // namespace builtin_controls_test
}  // namespace qv::app::overlays
