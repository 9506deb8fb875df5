// qv/voice_chat/settings.hpp - the chat reader's settings records and their JSON forms.
//
// `Wire` and its nested records as the chat filter, moderation, spam guard, cleaning,
// pronunciation and template code read them. Members start at the reader's defaults (the values
// a never-configured reader uses), so `Wire{}` is the default record. Enum values are the stored
// numbers and are only appended.
//
// JSON: every key of `Wire` and of its nested records may be left out and then keeps its default;
// unknown keys are ignored and a key given twice is refused ("duplicate field `ttl_ms`"). `Wire`
// also reads the three audience switches of earlier versions (`only_followers`,
// `only_subscribers`, `only_moderators`), ends every read with `Wire::normalize`, and writes its
// 24 keys in declaration order, never the switches.
// Lives on: any thread (plain values).
// Errors: qv::json::ReadError (reading the JSON forms).
#pragma once

#include "qv/json/error.hpp"
#include "qv/json/node_view.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "qv/voice_core/lang.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace qv::voice_chat {

enum class Severity : std::uint8_t { Mild = 0, Medium = 1, Strong = 2 };
enum class ModerationAction : std::uint8_t { Read = 0, Beep = 1, OmitWord = 2, Skip = 3 };  // order of strength
enum class ModerationPreset : std::uint8_t { Family = 0, Normal = 1, Relaxed = 2, Custom = 3 };
enum class NickPolicy : std::uint8_t { Anonymize = 0, Skip = 1, Read = 2 };
enum class AudienceRole : std::uint8_t { Follower = 0, Subscriber = 1, Moderator = 2, TopGifter = 3, FanClub = 4 };
enum class ReadPrio : std::uint8_t { Comment = 0, Follow = 1, Share = 2, Gift = 3, Manual = 4 };
enum class LinkPolicy : std::uint8_t { Remove = 0, Say = 1, Drop = 2 };
enum class EmojiMode : std::uint8_t { Omit = 0, Name = 1, Word = 2 };

constexpr auto json_shape(std::type_identity<Severity>) {
  return json::enumeration<Severity>(
      {{"mild", Severity::Mild}, {"medium", Severity::Medium}, {"strong", Severity::Strong}});
}
constexpr auto json_shape(std::type_identity<ModerationAction>) {
  return json::enumeration<ModerationAction>({{"read", ModerationAction::Read},
                                              {"beep", ModerationAction::Beep},
                                              {"omit_word", ModerationAction::OmitWord},
                                              {"skip", ModerationAction::Skip}});
}
constexpr auto json_shape(std::type_identity<ModerationPreset>) {
  return json::enumeration<ModerationPreset>({{"family", ModerationPreset::Family},
                                              {"normal", ModerationPreset::Normal},
                                              {"relaxed", ModerationPreset::Relaxed},
                                              {"custom", ModerationPreset::Custom}});
}
constexpr auto json_shape(std::type_identity<NickPolicy>) {
  return json::enumeration<NickPolicy>(
      {{"anonymize", NickPolicy::Anonymize}, {"skip", NickPolicy::Skip}, {"read", NickPolicy::Read}});
}
constexpr auto json_shape(std::type_identity<AudienceRole>) {
  return json::enumeration<AudienceRole>({{"follower", AudienceRole::Follower},
                                          {"subscriber", AudienceRole::Subscriber},
                                          {"moderator", AudienceRole::Moderator},
                                          {"top_gifter", AudienceRole::TopGifter},
                                          {"fan_club", AudienceRole::FanClub}});
}
constexpr auto json_shape(std::type_identity<ReadPrio>) {
  return json::enumeration<ReadPrio>({{"comment", ReadPrio::Comment},
                                      {"follow", ReadPrio::Follow},
                                      {"share", ReadPrio::Share},
                                      {"gift", ReadPrio::Gift},
                                      {"manual", ReadPrio::Manual}});
}
constexpr auto json_shape(std::type_identity<LinkPolicy>) {
  return json::enumeration<LinkPolicy>(
      {{"remove", LinkPolicy::Remove}, {"say", LinkPolicy::Say}, {"drop", LinkPolicy::Drop}});
}
constexpr auto json_shape(std::type_identity<EmojiMode>) {
  return json::enumeration<EmojiMode>({{"omit", EmojiMode::Omit}, {"name", EmojiMode::Name}, {"word", EmojiMode::Word}});
}

struct KindToggles {
  bool comments = true;
  bool gifts = true;
  bool follows = true;
  bool shares = false;
  friend bool operator==(const KindToggles&, const KindToggles&) = default;
};

constexpr auto json_shape(std::type_identity<KindToggles>) {
  using json::field;
  using json::kDefault;
  return json::record<KindToggles>(
      "KindToggles", field("comments", &KindToggles::comments, kDefault), field("gifts", &KindToggles::gifts, kDefault),
      field("follows", &KindToggles::follows, kDefault), field("shares", &KindToggles::shares, kDefault));
}

// Templates the user replaced for one language; a blank text counts as absent.
struct TemplateOverrides {
  std::optional<std::string> comment;
  std::optional<std::string> gift;
  std::optional<std::string> gift_one;
  std::optional<std::string> follow;
  std::optional<std::string> share;
  friend bool operator==(const TemplateOverrides&, const TemplateOverrides&) = default;
};

constexpr auto json_shape(std::type_identity<TemplateOverrides>) {
  using json::field;
  return json::record<TemplateOverrides>(
      "TemplateOverrides", field("comment", &TemplateOverrides::comment), field("gift", &TemplateOverrides::gift),
      field("gift_one", &TemplateOverrides::gift_one), field("follow", &TemplateOverrides::follow),
      field("share", &TemplateOverrides::share));
}

// The user's templates by language. In JSON an object keyed by language code, written in
// language order; a key that is no language code is refused like an unknown language.
using TemplateMap = std::map<voice_core::Lang, TemplateOverrides>;

[[nodiscard]] std::expected<TemplateMap, json::ReadError> read_template_map(json::NodeView view);
[[nodiscard]] json::OrderedValue write_template_map(const TemplateMap& templates);

// Found by argument-dependent lookup through the map's value type.
constexpr auto json_shape(std::type_identity<TemplateMap>) {
  return json::custom<TemplateMap>(&read_template_map, &write_template_map);
}

struct SpamConfig {
  bool enabled = true;
  std::uint32_t flood_max = 4;
  std::int64_t flood_window_ms = 10000;
  std::int64_t flood_mute_ms = 60000;
  std::uint32_t copypasta_users = 3;
  std::int64_t copypasta_window_ms = 30000;
  std::uint32_t copypasta_distance = 8;  // differing bits
  bool caps_to_lower = true;
  std::uint32_t caps_min_letters = 12;
  std::uint32_t caps_pct = 70;
  bool repeat = true;
  std::uint32_t repeat_distinct_pct = 20;
  std::uint32_t repeat_word_distinct_pct = 35;
  std::uint32_t max_mentions = 3;  // 0 = off
  std::uint64_t max_raw_chars = 400;
  std::uint32_t foreign_script_pct = 30;  // 0 = off
  bool promo = true;
  friend bool operator==(const SpamConfig&, const SpamConfig&) = default;
};

constexpr auto json_shape(std::type_identity<SpamConfig>) {
  using json::field;
  using json::kDefault;
  using S = SpamConfig;
  return json::record<S>("SpamConfig", field("enabled", &S::enabled, kDefault),
                         field("flood_max", &S::flood_max, kDefault),
                         field("flood_window_ms", &S::flood_window_ms, kDefault),
                         field("flood_mute_ms", &S::flood_mute_ms, kDefault),
                         field("copypasta_users", &S::copypasta_users, kDefault),
                         field("copypasta_window_ms", &S::copypasta_window_ms, kDefault),
                         field("copypasta_distance", &S::copypasta_distance, kDefault),
                         field("caps_to_lower", &S::caps_to_lower, kDefault),
                         field("caps_min_letters", &S::caps_min_letters, kDefault),
                         field("caps_pct", &S::caps_pct, kDefault), field("repeat", &S::repeat, kDefault),
                         field("repeat_distinct_pct", &S::repeat_distinct_pct, kDefault),
                         field("repeat_word_distinct_pct", &S::repeat_word_distinct_pct, kDefault),
                         field("max_mentions", &S::max_mentions, kDefault),
                         field("max_raw_chars", &S::max_raw_chars, kDefault),
                         field("foreign_script_pct", &S::foreign_script_pct, kDefault),
                         field("promo", &S::promo, kDefault));
}

// In JSON `word` is required and `severity` defaults to "medium".
struct CustomWord {
  std::string word;
  Severity severity = Severity::Medium;
  friend bool operator==(const CustomWord&, const CustomWord&) = default;
};

constexpr auto json_shape(std::type_identity<CustomWord>) {
  return json::record<CustomWord>("CustomWord", json::field("word", &CustomWord::word),
                                  json::field("severity", &CustomWord::severity, json::kDefault));
}

struct ModerationConfig {
  bool enabled = true;
  ModerationPreset preset = ModerationPreset::Normal;
  ModerationAction on_mild = ModerationAction::Beep;
  ModerationAction on_medium = ModerationAction::Beep;
  ModerationAction on_strong = ModerationAction::Skip;
  std::vector<voice_core::Lang> langs;  // word lists to use; empty = default language (+ en)
  std::vector<CustomWord> custom_words;
  std::vector<std::string> allow_words;  // never filtered
  NickPolicy nick_policy = NickPolicy::Anonymize;
  std::int64_t strike_mute_ms = 600000;  // 0 = strikes do not mute

  // Copy without blank custom and allowed words, strike_mute_ms clamped to 0 .. 3600000.
  [[nodiscard]] ModerationConfig normalized() const;
  friend bool operator==(const ModerationConfig&, const ModerationConfig&) = default;
};

constexpr auto json_shape(std::type_identity<ModerationConfig>) {
  using json::field;
  using json::kDefault;
  using M = ModerationConfig;
  return json::record<M>("ModerationConfig", field("enabled", &M::enabled, kDefault),
                         field("preset", &M::preset, kDefault), field("on_mild", &M::on_mild, kDefault),
                         field("on_medium", &M::on_medium, kDefault), field("on_strong", &M::on_strong, kDefault),
                         field("langs", &M::langs, kDefault), field("custom_words", &M::custom_words, kDefault),
                         field("allow_words", &M::allow_words, kDefault),
                         field("nick_policy", &M::nick_policy, kDefault),
                         field("strike_mute_ms", &M::strike_mute_ms, kDefault));
}

// One reading rule. In JSON `from` and `to` are required; `lang` absent, null or "*" means every
// language (written as "*"), another text must be a language code ("idioma desconocido: xx").
struct Pronunciation {
  std::optional<voice_core::Lang> lang;  // none = every language
  std::string from;
  std::string to;
  friend bool operator==(const Pronunciation&, const Pronunciation&) = default;
};

[[nodiscard]] std::expected<Pronunciation, json::ReadError> read_pronunciation(json::NodeView view);
[[nodiscard]] json::OrderedValue write_pronunciation(const Pronunciation& rule);

constexpr auto json_shape(std::type_identity<Pronunciation>) {
  return json::custom<Pronunciation>(&read_pronunciation, &write_pronunciation);
}

// The audience switches of settings saved by earlier versions: read, never written.
struct LegacyAudience {
  bool only_followers = false;
  bool only_subscribers = false;
  bool only_moderators = false;
};

// A non-empty list gives each of its roles once, in role order (follower, subscriber, moderator,
// top_gifter, fan_club), and the switches are ignored. An empty one takes the first switch set of
// only_moderators ["moderator"], only_subscribers ["subscriber", "moderator"] and only_followers
// ["follower", "subscriber", "moderator"]; with none set it stays empty (everybody).
[[nodiscard]] std::vector<AudienceRole> audience_from_legacy_flags(std::span<const AudienceRole> audience,
                                                                   const LegacyAudience& legacy);

struct Wire {
  bool enabled = false;
  KindToggles read;
  TemplateMap templates;
  std::uint64_t max_chars = 120;
  std::uint64_t max_pending = 50;
  std::int64_t ttl_ms = 30000;
  std::int64_t user_cooldown_ms = 5000;  // 0 = off
  std::int64_t dedup_window_ms = 20000;  // 0 = off
  std::vector<AudienceRole> audience;    // empty = everybody
  ReadPrio min_prio = ReadPrio::Comment;
  std::uint64_t min_gift_value = 0;
  std::vector<std::string> blocked_words;
  std::vector<std::string> blocked_users;
  std::vector<std::string> allowed_users;
  LinkPolicy links = LinkPolicy::Remove;
  bool read_emojis = false;  // used when `emojis` is absent
  std::optional<EmojiMode> emojis;
  ModerationConfig moderation;
  SpamConfig spam;
  voice_core::Lang default_lang = voice_core::Lang::Es;
  bool detect_lang = true;
  bool merge_gifts = true;
  std::vector<Pronunciation> pronunciations;
  bool spell_acronyms = false;

  // The record as read plus the legacy switches, made a `Wire`: every field taken over unchanged
  // except `audience`, which becomes audience_from_legacy_flags of both.
  [[nodiscard]] static Wire normalize(Wire read, const LegacyAudience& legacy);

  // `emojis` when set, otherwise Name or Omit by `read_emojis`.
  [[nodiscard]] EmojiMode emoji_mode() const {
    if (emojis) return *emojis;
    return read_emojis ? EmojiMode::Name : EmojiMode::Omit;
  }
  friend bool operator==(const Wire&, const Wire&) = default;
};

[[nodiscard]] std::expected<Wire, json::ReadError> read_wire(json::NodeView view);
[[nodiscard]] json::OrderedValue write_wire(const Wire& wire);

constexpr auto json_shape(std::type_identity<Wire>) { return json::custom<Wire>(&read_wire, &write_wire); }

}  // namespace qv::voice_chat
