// qv/voice_chat/settings_json_test.cpp - reading, writing and normalising the reader settings.
#include "qv/voice_chat/settings.hpp"

#include "qv/json/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::voice_chat {
namespace settings_json_test {
namespace {

using voice_core::Lang;
using enum AudienceRole;

// Wire{} as written: every key in its order with the reader's defaults.
constexpr std::string_view kDefaultText =
    R"({"enabled":false,"read":{"comments":true,"gifts":true,"follows":true,"shares":false},"templates":{},)"
    R"("max_chars":120,"max_pending":50,"ttl_ms":30000,"user_cooldown_ms":5000,"dedup_window_ms":20000,)"
    R"("audience":[],"min_prio":"comment","min_gift_value":0,"blocked_words":[],"blocked_users":[],)"
    R"("allowed_users":[],"links":"remove","read_emojis":false,"emojis":null,)"
    R"("moderation":{"enabled":true,"preset":"normal","on_mild":"beep","on_medium":"beep","on_strong":"skip",)"
    R"("langs":[],"custom_words":[],"allow_words":[],"nick_policy":"anonymize","strike_mute_ms":600000},)"
    R"("spam":{"enabled":true,"flood_max":4,"flood_window_ms":10000,"flood_mute_ms":60000,"copypasta_users":3,)"
    R"("copypasta_window_ms":30000,"copypasta_distance":8,"caps_to_lower":true,"caps_min_letters":12,)"
    R"("caps_pct":70,"repeat":true,"repeat_distinct_pct":20,"repeat_word_distinct_pct":35,"max_mentions":3,)"
    R"("max_raw_chars":400,"foreign_script_pct":30,"promo":true},)"
    R"("default_lang":"es","detect_lang":true,"merge_gifts":true,"pronunciations":[],"spell_acronyms":false})";

// Reads settings that the test expects to be valid. The message after EXPECT_TRUE is only built on
// failure, so error() is not touched on a good read. A failed read is reported and then replaced
// by a default Wire, which lets the remaining rows of a table still run.
Wire read_ok(std::string_view text) {
  auto read = json::read_text<Wire>(text);
  EXPECT_TRUE(read) << text << ": " << read.error().message;
  return read.value_or(Wire{});
}

// Returns the error text for input that should be refused. If the input is accepted after all,
// "(read)" comes back, so the comparison fails with a readable value and error() is not called on
// a success.
std::string read_error(std::string_view text) {
  const auto read = json::read_text<Wire>(text);
  return read ? std::string("(read)") : read.error().message;
}

TEST(WireJsonTest, DefaultsFromAnEmptyObjectAndTheirWrittenForm) {
  // Comparing the text and not parsed values also fixes the order of the keys and the spelling of
  // each default.
  EXPECT_EQ(json::to_text(json::write(Wire{})), kDefaultText);
  EXPECT_EQ(read_ok("{}"), Wire{});
  EXPECT_EQ(read_ok(kDefaultText), Wire{});
  // Counts the top-level keys. A new setting has to change this number, the default text above and
  // the table in the next test, which holds one row for each key.
  EXPECT_EQ(json::write(Wire{}).size(), 24U);
}

TEST(WireJsonTest, EachKeyIsReadAndWrittenOnItsOwn) {
  struct Case {
    std::string_view key;
    std::string_view value;
    std::string_view written;  // empty: written as given
  };
  // Reading does not clamp: max_pending 0, ttl_ms -1 and the largest 64-bit numbers come back as
  // given. Where the written form differs, it is the full form: missing members of a nested object
  // get their defaults, the audience is sorted without duplicates, templates follow the language
  // order, the object form {"drop":null} becomes "drop", and a rule without a language is written
  // with "*".
  const Case cases[] = {
      {"enabled", "true", ""},
      {"read", R"({"shares":true})", R"({"comments":true,"gifts":true,"follows":true,"shares":true})"},
      {"templates", R"({"fr":{"comment":"{user}: {msg}"},"es":{"gift":"x","share":null}})",
       R"({"es":{"comment":null,"gift":"x","gift_one":null,"follow":null,"share":null},)"
       R"("fr":{"comment":"{user}: {msg}","gift":null,"gift_one":null,"follow":null,"share":null}})"},
      {"max_chars", "18446744073709551615", ""},
      {"max_pending", "0", ""},
      {"ttl_ms", "-1", ""},
      {"user_cooldown_ms", "0", ""},
      {"dedup_window_ms", "9223372036854775807", ""},
      {"audience", R"(["fan_club","follower","fan_club"])", R"(["follower","fan_club"])"},
      {"min_prio", R"("gift")", ""},
      {"min_gift_value", "5", ""},
      {"blocked_words", R"(["gato","perro"])", ""},
      {"blocked_users", R"(["@Luna"])", ""},
      {"allowed_users", R"(["mod"])", ""},
      {"links", R"({"drop":null})", R"("drop")"},
      {"read_emojis", "true", ""},
      {"emojis", R"("word")", ""},
      {"moderation",
       R"({"preset":"custom","on_mild":"read","langs":["en","es"],"custom_words":[{"word":"feo"},)"
       R"({"word":"malo","severity":"strong"}],"allow_words":["tonto"],"nick_policy":"skip","strike_mute_ms":0})",
       R"({"enabled":true,"preset":"custom","on_mild":"read","on_medium":"beep","on_strong":"skip",)"
       R"("langs":["en","es"],"custom_words":[{"word":"feo","severity":"medium"},{"word":"malo","severity":"strong"}],)"
       R"("allow_words":["tonto"],"nick_policy":"skip","strike_mute_ms":0})"},
      {"spam", R"({"enabled":false,"max_raw_chars":1000,"foreign_script_pct":0})",
       R"({"enabled":false,"flood_max":4,"flood_window_ms":10000,"flood_mute_ms":60000,"copypasta_users":3,)"
       R"("copypasta_window_ms":30000,"copypasta_distance":8,"caps_to_lower":true,"caps_min_letters":12,)"
       R"("caps_pct":70,"repeat":true,"repeat_distinct_pct":20,"repeat_word_distinct_pct":35,"max_mentions":3,)"
       R"("max_raw_chars":1000,"foreign_script_pct":0,"promo":true})"},
      {"default_lang", R"("nl")", ""},
      {"detect_lang", "false", ""},
      {"merge_gifts", "false", ""},
      {"pronunciations", R"([{"from":"xd","to":"equis de"},{"lang":"en","from":"gg","to":"good game"}])",
       R"([{"lang":"*","from":"xd","to":"equis de"},{"lang":"en","from":"gg","to":"good game"}])"},
      {"spell_acronyms", "true", ""},
  };
  const json::OrderedValue defaults = json::write(Wire{});
  for (const auto& c : cases) {
    // Builds an object with just this key, for example {"enabled":true}, so all other settings
    // must come from the defaults.
    const std::string text = "{\"" + std::string(c.key) + "\":" + std::string(c.value) + "}";
    const json::OrderedValue written = json::write(read_ok(text));
    const std::string_view want = c.written.empty() ? c.value : c.written;
    EXPECT_EQ(written.at(std::string(c.key)), json::OrderedValue::parse(want)) << c.key;
    // Checks the table itself: a row whose value equals the default would pass even if the reader
    // ignored the key.
    EXPECT_NE(written.at(std::string(c.key)), defaults.at(std::string(c.key))) << c.key << " equals its default";
    json::OrderedValue others = written;
    // With the key under test removed from both sides, the other 23 must still equal their
    // defaults. This catches a value that lands in the wrong field.
    others.erase(std::string(c.key));
    json::OrderedValue default_others = defaults;
    default_others.erase(std::string(c.key));
    EXPECT_EQ(others, default_others) << c.key << " changed another key";
  }
}

TEST(WireJsonTest, UnknownKeysAreIgnoredAtEveryLevel) {
  Wire want;
  want.enabled = true;
  // The unknown keys hold a number, a boolean, an array and a null, at the top and inside nested
  // objects. None of them may cause an error or keep the known "enabled" after them from being
  // read.
  EXPECT_EQ(read_ok(R"({"volume":3,"read":{"likes":true},"spam":{"future":[1]},"moderation":{"x":null},)"
                    R"("enabled":true})"),
            want);
}

TEST(WireJsonTest, LegacyAudienceSwitches) {
  struct Case {
    std::string_view text;
    std::vector<AudienceRole> audience;
  };
  // Each old switch stands for its role and the ones above it: only_followers gives followers,
  // subscribers and moderators. When several are on, the narrowest wins. They count only while the
  // audience is empty, so {"audience":["top_gifter"],"only_followers":true} stays at top gifters
  // alone.
  const Case cases[] = {
      {R"({"only_followers":true})", {Follower, Subscriber, Moderator}},
      {R"({"only_subscribers":true})", {Subscriber, Moderator}},
      {R"({"only_moderators":true})", {Moderator}},
      {R"({"only_subscribers":true,"only_moderators":true})", {Moderator}},
      {R"({"only_followers":true,"only_subscribers":true})", {Subscriber, Moderator}},
      {R"({"audience":[],"only_followers":true})", {Follower, Subscriber, Moderator}},
      {R"({"audience":["fan_club","follower","fan_club"],"only_moderators":true})", {Follower, FanClub}},
      {R"({"audience":["top_gifter"],"only_followers":true})", {TopGifter}},
      {R"({"only_followers":false,"only_subscribers":false,"only_moderators":false})", {}},
      {R"({"audience":["moderator","top_gifter","subscriber","follower","fan_club","moderator"]})",
       {Follower, Subscriber, Moderator, TopGifter, FanClub}},
  };
  for (const auto& c : cases) {
    const Wire wire = read_ok(c.text);
    EXPECT_EQ(wire.audience, c.audience) << c.text;
    // The old switches are turned into roles on reading and must not be written again, so saved
    // settings hold the audience in one form only.
    const std::string written = json::to_text(json::write(wire));
    EXPECT_EQ(written.find("only_"), std::string::npos) << written;
  }
}

TEST(WireJsonTest, NormalizeTouchesOnlyTheAudience) {
  Wire read;
  read.enabled = true;
  // The blank word and the negative mute are values that a clamping step would change. They must
  // survive here, because Wire::normalize deals with the audience only, unlike
  // normalize_reader_settings, which removes blank words.
  read.blocked_words = {" ", "gato"};
  read.moderation.strike_mute_ms = -5;
  read.audience = {Moderator, Follower, Moderator};
  // Copied before the call, so any field other than the audience that normalize changes makes the
  // comparison fail.
  Wire want = read;
  want.audience = {Follower, Moderator};
  // The list is not empty, so the switch is ignored and the roles are only sorted and made unique:
  // moderator, follower, moderator becomes follower, moderator.
  EXPECT_EQ(Wire::normalize(read, {.only_moderators = true}), want);

  // With an empty list the switch takes effect and fills in three roles.
  read.audience.clear();
  want.audience = {Follower, Subscriber, Moderator};
  EXPECT_EQ(Wire::normalize(read, {.only_followers = true}), want);
  // With neither roles nor switches the list stays empty; no role is made up.
  EXPECT_EQ(audience_from_legacy_flags({}, {}), std::vector<AudienceRole>{});
}

TEST(WireJsonTest, RepeatedKeysAreRefused) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // A repeated key is an error even when both values agree, as in the first row, and also for the
  // old switches and for objects deep inside lists. The message names the inner key, not the path
  // to it.
  const Case cases[] = {
      {R"({"enabled":true,"max_chars":3,"enabled":true})", "duplicate field `enabled`"},
      {R"({"only_moderators":true,"only_moderators":false})", "duplicate field `only_moderators`"},
      {R"({"read":{"gifts":true,"gifts":true}})", "duplicate field `gifts`"},
      {R"({"spam":{"promo":true,"promo":false}})", "duplicate field `promo`"},
      {R"({"moderation":{"custom_words":[{"word":"a","word":"b"}]}})", "duplicate field `word`"},
      {R"({"pronunciations":[{"from":"a","to":"b","to":"c"}]})", "duplicate field `to`"},
      {R"({"templates":{"es":{"comment":"a","comment":"b"}}})", "duplicate field `comment`"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

TEST(WireJsonTest, WrongValuesGiveTheReaderTexts) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // The texts are compared in full, so their wording is part of the contract. A wrong JSON kind
  // gives "invalid type", while an integer that does not fit gives "invalid value":
  // 9223372036854775808 is one more than an i64 can hold, and 4294967296 one more than a u32.
  // Names are case-sensitive, so "Remove" and "ES" are unknown. The language of a pronunciation
  // has its own texts: one for an unknown name, another for a value that is not a string.
  const Case cases[] = {
      {R"("x")", R"(invalid type: string "x", expected struct Wire)"},
      {R"({"enabled":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"enabled":null})", "invalid type: null, expected a boolean"},
      {R"({"only_followers":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"max_chars":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"ttl_ms":"5"})", R"(invalid type: string "5", expected i64)"},
      {R"({"ttl_ms":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"read":true})", "invalid type: boolean `true`, expected struct KindToggles"},
      {R"({"audience":"follower"})", R"(invalid type: string "follower", expected a sequence)"},
      {R"({"audience":["vip"]})",
       "unknown variant `vip`, expected one of `follower`, `subscriber`, `moderator`, `top_gifter`, `fan_club`"},
      {R"({"min_prio":"loud"})",
       "unknown variant `loud`, expected one of `comment`, `follow`, `share`, `gift`, `manual`"},
      {R"({"links":"Remove"})", "unknown variant `Remove`, expected one of `remove`, `say`, `drop`"},
      {R"({"emojis":1})", "invalid type: integer `1`, expected string or map"},
      {R"({"default_lang":"ES"})",
       "unknown variant `ES`, expected one of `es`, `en`, `pt`, `fr`, `de`, `it`, `nl`"},
      {R"({"templates":[]})", "invalid type: sequence, expected a map"},
      {R"({"templates":{"xx":{}}})", "unknown variant `xx`, expected one of `es`, `en`, `pt`, `fr`, `de`, `it`, `nl`"},
      {R"({"templates":{"es":"hola"}})", R"(invalid type: string "hola", expected struct TemplateOverrides)"},
      {R"({"templates":{"es":{"comment":3}}})", "invalid type: integer `3`, expected a string"},
      {R"({"spam":{"caps_pct":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"spam":{"flood_max":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"moderation":{"strike_mute_ms":1.5}})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"moderation":{"preset":"strict"}})",
       "unknown variant `strict`, expected one of `family`, `normal`, `relaxed`, `custom`"},
      {R"({"moderation":{"langs":["es","xx"]}})",
       "unknown variant `xx`, expected one of `es`, `en`, `pt`, `fr`, `de`, `it`, `nl`"},
      {R"({"moderation":{"custom_words":[{"severity":"mild"}]}})", "missing field `word`"},
      {R"({"moderation":{"custom_words":[{"word":"x","severity":"huge"}]}})",
       "unknown variant `huge`, expected one of `mild`, `medium`, `strong`"},
      {R"({"pronunciations":[{"from":"a"}]})", "missing field `to`"},
      {R"({"pronunciations":[{"to":"a"}]})", "missing field `from`"},
      {R"({"pronunciations":[{"lang":"xx","from":"a","to":"b"}]})", "idioma desconocido: xx"},
      {R"({"pronunciations":[{"lang":"ES","from":"a","to":"b"}]})", "idioma desconocido: ES"},
      {R"({"pronunciations":[{"lang":5,"from":"a","to":"b"}]})", "data did not match any variant of untagged enum Raw"},
      {R"({"pronunciations":[{"lang":["es"],"from":"a","to":"b"}]})",
       "data did not match any variant of untagged enum Raw"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

TEST(WireJsonTest, PronunciationLanguageForms) {
  struct Case {
    std::string_view text;
    std::optional<Lang> lang;
  };
  // A missing language, null and "*" all mean any language and end up as nullopt; only a known
  // code narrows the rule.
  const Case cases[] = {
      {R"({"from":"a","to":"b"})", std::nullopt},
      {R"({"lang":null,"from":"a","to":"b"})", std::nullopt},
      {R"({"lang":"*","from":"a","to":"b"})", std::nullopt},
      {R"({"lang":"pt","from":"a","to":"b"})", Lang::Pt},
  };
  for (const auto& c : cases) {
    // Reads one rule on its own, without a Wire around it.
    const auto rule = json::read_text<Pronunciation>(c.text);
    // ASSERT stops the test here, since the next line dereferences the result.
    ASSERT_TRUE(rule) << c.text << ": " << rule.error().message;
    EXPECT_EQ(*rule, (Pronunciation{c.lang, "a", "b"})) << c.text;
  }
}

TEST(WireJsonTest, TemplatesKeepTheLastOfARepeatedLanguage) {
  // Languages are keys of a map and not fields of a record, so a repeated one is not refused,
  // unlike the repeated "comment" in the test above.
  const Wire wire = read_ok(R"({"templates":{"de":{"follow":"a"},"de":{"share":"b"}}})");
  ASSERT_EQ(wire.templates.size(), 1U);
  TemplateOverrides want;
  want.share = "b";
  // The second entry replaces the first as a whole. The two are not merged, so the follow text "a"
  // is gone.
  EXPECT_EQ(wire.templates.at(Lang::De), want);
}

// Gives every top-level field a value other than its default, so a key that is not written or not
// read shows up as a difference after the round trip. A new setting needs a line here as well, or
// the round trip cannot notice its loss.
Wire every_field_changed() {
  Wire w;
  w.enabled = true;
  w.read = {false, true, false, true};
  w.templates[Lang::It].comment = "{user}: {msg}";
  // A template made of spaces must come back unchanged; falling back to the built-in sentence is
  // left to the rendering.
  w.templates[Lang::It].gift_one = "  ";
  w.templates[Lang::Es].follow = "hola {user}";
  w.max_chars = 80;
  w.max_pending = 7;
  // Lies below the 2000 ms that normalize_reader_settings allows, so the round trip also shows
  // that reading does not clamp.
  w.ttl_ms = 1;
  w.user_cooldown_ms = 0;
  w.dedup_window_ms = 0;
  // Has to be in role order and without duplicates already, because reading sorts the list and the
  // comparison would fail otherwise.
  w.audience = {Subscriber, FanClub};
  w.min_prio = ReadPrio::Manual;
  w.min_gift_value = 99;
  w.blocked_words = {"gato"};
  w.blocked_users = {"@Luna", "ñandú"};
  w.allowed_users = {"mod"};
  w.links = LinkPolicy::Say;
  w.read_emojis = true;
  w.emojis = EmojiMode::Omit;
  // Filled by position, so the values follow the order in which the members are declared; a member
  // added in the middle shifts the rest.
  w.moderation = {false, ModerationPreset::Family, ModerationAction::OmitWord, ModerationAction::Read,
                  ModerationAction::Beep, {Lang::Fr}, {{"feo", Severity::Medium}}, {"tonto"},
                  NickPolicy::Read, 1};
  // The non-zero numbers are all different, from 1 to 12, so two keys swapped in writing or
  // reading cannot cancel out unnoticed.
  w.spam = {false, 1, 2, 3, 4, 5, 6, false, 7, 8, false, 9, 10, 0, 11, 12, false};
  w.default_lang = Lang::De;
  w.detect_lang = false;
  w.merge_gifts = false;
  w.pronunciations = {{std::nullopt, "xd", "equis de"}, {Lang::En, "gg", "good game"}};
  w.spell_acronyms = true;
  return w;
}

TEST(WireJsonTest, WriteThenReadGivesTheSameRecord) {
  const Wire original = every_field_changed();
  const std::string text = json::to_text(json::write(original));
  // First way: through text, with the keys in written order.
  EXPECT_EQ(read_ok(text), original);

  // Through a Value, whose members come in key order rather than written order.
  const auto value = json::to_value(original);
  ASSERT_TRUE(value);
  // The reader must not rely on the order of keys: here "allowed_users" comes before "enabled",
  // which the written form puts first.
  const auto from_value = json::read_value<Wire>(*value);
  ASSERT_TRUE(from_value) << from_value.error().message;
  EXPECT_EQ(*from_value, original);

  json::Value legacy = json::Value::parse(R"({"only_subscribers": true})");
  // The old switches have to work on this way in too, not just when reading from text.
  EXPECT_EQ(json::read_value<Wire>(legacy)->audience, (std::vector<AudienceRole>{Subscriber, Moderator}));
}

}  // namespace
}  // namespace settings_json_test
}  // namespace qv::voice_chat
