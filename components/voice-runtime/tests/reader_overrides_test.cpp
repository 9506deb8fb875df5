// Tests of reader overrides and of the reader settings in force.
#include "qv/voice_runtime/reader_overrides.hpp"
#include "qv/voice_runtime/reader_slots.hpp"

#include "qv/json/strict_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::voice_runtime {
namespace reader_overrides_test {
namespace {

using voice_chat::AudienceRole;
using voice_chat::EmojiMode;
using voice_chat::Wire;
using voice_core::Lang;

json::Value parse(std::string_view text) { return json::read_text<json::Value>(text).value(); }

Wire stored_settings() {
  Wire wire;
  wire.max_chars = 300;
  wire.audience = {AudienceRole::Follower};
  wire.spam.flood_max = 9;
  wire.blocked_words = {"a", "b"};
  wire.templates[Lang::Es] = {.comment = "{user} dice {msg}", .gift = "g", .gift_one = {}, .follow = "f", .share = {}};
  wire.templates[Lang::En] = {.comment = "c", .gift = {}, .gift_one = {}, .follow = {}, .share = {}};
  return wire;
}

TEST(ReaderOverridesTest, OverridesTable) {
  struct Case {
    std::string_view name;
    std::string_view overrides;
    std::function<void(Wire&)> expect;  // applied to the stored settings to give the expected ones
  };
  const Case cases[] = {
      {"null keeps everything", "null", [](Wire&) {}},
      {"unknown keys are ignored", R"({"no_such_key": 1})", [](Wire&) {}},
      {"legacy only_subscribers without audience", R"({"only_subscribers": true})",
       [](Wire& w) { w.audience = {AudienceRole::Subscriber, AudienceRole::Moderator}; }},
      {"legacy only_followers false empties the audience", R"({"only_followers": false})",
       [](Wire& w) { w.audience.clear(); }},
      {"legacy switch beside audience is dropped", R"({"only_moderators": true, "audience": ["fan_club"]})",
       [](Wire& w) { w.audience = {AudienceRole::FanClub}; }},
      {"max_chars null resets to the default", R"({"max_chars": null})", [](Wire& w) { w.max_chars = 120; }},
      {"partial spam keeps the other members", R"({"spam": {"enabled": false}})",
       [](Wire& w) { w.spam.enabled = false; }},
      {"a Spanish template set to null", R"({"templates": {"es": {"comment": null}}})",
       [](Wire& w) { w.templates[Lang::Es].comment.reset(); }},
      {"lists are replaced whole", R"({"blocked_words": ["c"]})", [](Wire& w) { w.blocked_words = {"c"}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Wire expected = stored_settings();
    c.expect(expected);
    auto applied = apply_reader_overrides(stored_settings(), parse(c.overrides));
    ASSERT_TRUE(applied.has_value()) << applied.error().display();
    EXPECT_EQ(*applied, expected);
  }
}

TEST(ReaderOverridesTest, RefusedOverrides) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"5", "reader_overrides debe ser un objeto"},
      {R"("x")", "reader_overrides debe ser un objeto"},
      {"[]", "reader_overrides debe ser un objeto"},
      {R"({"only_moderators": "yes"})", "reader_overrides: only_moderators debe ser booleano"},
      {R"({"max_chars": 1.5})", "reader_overrides: invalid type: floating point `1.5`, expected u64"},
      {R"({"links": "shout"})", "reader_overrides: unknown variant `shout`, expected one of `remove`, `say`, `drop`"},
  };
  for (const auto& [overrides, text] : cases) {
    SCOPED_TRACE(overrides);
    auto applied = apply_reader_overrides(Wire{}, parse(overrides));
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().code(), voice_core::Code::InvalidInput);
    EXPECT_EQ(applied.error().detail(), text);
  }
}

VoicePreset french_preset() {
  VoicePreset preset = new_preset("p", Lang::Fr, "builtin:fr:x");
  preset.emojis = EmojiMode::Word;
  preset.moderation = voice_chat::ModerationConfig{};
  preset.moderation->preset = voice_chat::ModerationPreset::Family;
  return preset;
}

TEST(EffectiveReaderSettingsTest, DefaultsThenStoredThenPresetThenOverrides) {
  ReaderSlots slots;
  EXPECT_EQ(effective_reader_settings(slots), Wire{});

  Wire stored = stored_settings();
  stored.emojis = EmojiMode::Omit;
  ASSERT_TRUE(slots.reader_settings.replace(stored));
  EXPECT_EQ(effective_reader_settings(slots), stored);

  ASSERT_TRUE(slots.current_preset.replace(french_preset()));
  Wire with_preset = stored;
  with_preset.default_lang = Lang::Fr;
  with_preset.emojis = EmojiMode::Word;
  with_preset.moderation = *french_preset().moderation;
  EXPECT_EQ(effective_reader_settings(slots), with_preset);

  ASSERT_TRUE(slots.live_override.replace(LiveOverrideSlot{
      .override_ = {.preset = std::nullopt, .reader_overrides = parse(R"({"emojis": "name", "default_lang": "de"})")},
      .saved_volume = 0.5F}));
  Wire with_overrides = with_preset;
  with_overrides.emojis = EmojiMode::Name;
  with_overrides.default_lang = Lang::De;
  EXPECT_EQ(effective_reader_settings(slots), with_overrides);

  // Overrides that no longer apply are dropped silently.
  ASSERT_TRUE(slots.live_override.replace(
      LiveOverrideSlot{.override_ = {.preset = std::nullopt, .reader_overrides = parse(R"({"max_chars": "x"})")}}));
  EXPECT_EQ(effective_reader_settings(slots), with_preset);
}

TEST(EffectiveReaderSettingsTest, ALiveProfilePresetHidesTheCurrentOneAndBrokenSlotsReadEmpty) {
  ReaderSlots slots;
  ASSERT_TRUE(slots.current_preset.replace(french_preset()));
  EXPECT_EQ(active_preset(slots)->lang, Lang::Fr);
  ASSERT_TRUE(slots.live_override.replace(LiveOverrideSlot{.override_ = {}}));
  EXPECT_EQ(active_preset(slots)->lang, Lang::Fr);  // an override without a preset
  ASSERT_TRUE(slots.live_override.replace(
      LiveOverrideSlot{.override_ = {.preset = new_preset("live", Lang::It, "builtin:it:y"), .reader_overrides = {}}}));
  EXPECT_EQ(active_preset(slots)->lang, Lang::It);
  EXPECT_EQ(effective_reader_settings(slots).default_lang, Lang::It);

  ASSERT_TRUE(slots.reader_settings.replace(stored_settings()));
  EXPECT_THROW((void)slots.reader_settings.with([](auto&) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_THROW((void)slots.live_override.with([](auto&) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(reader_settings_snapshot(slots), Wire{});
  EXPECT_FALSE(live_voice_override(slots).has_value());
  EXPECT_EQ(active_preset(slots)->lang, Lang::Fr);
}

}  // namespace
}  // namespace reader_overrides_test
}  // namespace qv::voice_runtime
