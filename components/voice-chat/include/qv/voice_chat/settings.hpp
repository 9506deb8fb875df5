// qv/voice_chat/settings.hpp - the chat reader's settings records.
//
// `Wire` and its nested records as the chat filter, moderation, spam guard, cleaning,
// pronunciation and template code read them. Members start at the reader's defaults (the values
// a never-configured reader uses). Enum values are the stored numbers and are only appended.
// Lives on: any thread (plain values).
#pragma once

#include "qv/voice_core/lang.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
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

struct KindToggles {
  bool comments = true;
  bool gifts = true;
  bool follows = true;
  bool shares = false;
  friend bool operator==(const KindToggles&, const KindToggles&) = default;
};

// Templates the user replaced for one language; a blank text counts as absent.
struct TemplateOverrides {
  std::optional<std::string> comment;
  std::optional<std::string> gift;
  std::optional<std::string> gift_one;
  std::optional<std::string> follow;
  std::optional<std::string> share;
  friend bool operator==(const TemplateOverrides&, const TemplateOverrides&) = default;
};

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

struct CustomWord {
  std::string word;
  Severity severity = Severity::Mild;
  friend bool operator==(const CustomWord&, const CustomWord&) = default;
};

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

struct Pronunciation {
  std::optional<voice_core::Lang> lang;  // none = every language
  std::string from;
  std::string to;
  friend bool operator==(const Pronunciation&, const Pronunciation&) = default;
};

struct Wire {
  bool enabled = false;
  KindToggles read;
  std::map<voice_core::Lang, TemplateOverrides> templates;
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

  // `emojis` when set, otherwise Name or Omit by `read_emojis`.
  [[nodiscard]] EmojiMode emoji_mode() const {
    if (emojis) return *emojis;
    return read_emojis ? EmojiMode::Name : EmojiMode::Omit;
  }
  friend bool operator==(const Wire&, const Wire&) = default;
};

}  // namespace qv::voice_chat
