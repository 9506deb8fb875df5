// qv/voice_chat/chat_filter.hpp - the gate between the live chat and the voice.
//
// `process` runs each chat item through the reader's rules in a fixed order (switches, minimum
// priority and gift value, blocked and trusted users, audience, spam, cooldown, moderation of the
// text and the name, cleaning, blocked words, duplicates, gift merging) and rejects it, merges it
// into a waiting gift, or queues it by priority. Users and texts are remembered as 64-bit keys.
// Lives on: the voice pipeline's planning thread (single owner; no locking).
#pragma once

#include "qv/voice_chat/chat_item.hpp"
#include "qv/voice_chat/fold.hpp"
#include "qv/voice_chat/moderator.hpp"
#include "qv/voice_chat/multi_matcher.hpp"
#include "qv/voice_chat/pronouncer.hpp"
#include "qv/voice_chat/recent_map.hpp"
#include "qv/voice_chat/settings.hpp"
#include "qv/voice_chat/spam_guard.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qv::voice_chat {

enum class RejectReason : std::uint8_t {
  Disabled = 0, KindOff = 1, BelowMinPrio = 2, GiftTooSmall = 3, BlockedUser = 4, RoleFilter = 5, Link = 6,
  BlockedWord = 7, Empty = 8, Cooldown = 9, Duplicate = 10, QueueFull = 11, Spam = 12, Profanity = 13,
};
inline constexpr std::size_t kRejectReasonCount = 14;
[[nodiscard]] std::string_view reject_key(RejectReason reason);

struct FilterOutcome {
  enum class Kind : std::uint8_t { Queued, Merged, Rejected };
  Kind kind = Kind::Rejected;
  std::uint64_t seq = 0;                         // Queued: the new seq; Merged: the gift it joined
  RejectReason reason = RejectReason::Disabled;  // Rejected

  [[nodiscard]] static FilterOutcome queued(std::uint64_t s) { return {Kind::Queued, s, RejectReason::Disabled}; }
  [[nodiscard]] static FilterOutcome merged(std::uint64_t s) { return {Kind::Merged, s, RejectReason::Disabled}; }
  [[nodiscard]] static FilterOutcome rejected(RejectReason r) { return {Kind::Rejected, 0, r}; }
  friend bool operator==(const FilterOutcome&, const FilterOutcome&) = default;
};

// Keys, in order: flood muted copypasta repeat mentions long script promo caps_lowered.
inline constexpr std::array<std::string_view, 9> kSpamStatKeys = {
    "flood", "muted", "copypasta", "repeat", "mentions", "long", "script", "promo", "caps_lowered"};
// Keys, in order: mild medium strong hate skipped beeped omitted nick_hidden strikes.
inline constexpr std::array<std::string_view, 9> kModerationStatKeys = {
    "mild", "medium", "strong", "hate", "skipped", "beeped", "omitted", "nick_hidden", "strikes"};

struct ReaderStats {
  std::uint64_t received = 0, queued = 0, merged = 0, spoken = 0, evicted = 0, expired = 0, cleared = 0;
  std::array<std::uint64_t, kRejectReasonCount> rejected{};
  std::uint64_t max_pending_seen = 0, lang_detected = 0, lang_sticky = 0, lang_default = 0;
  std::array<std::uint64_t, kSpamStatKeys.size()> spam{};
  std::array<std::uint64_t, kModerationStatKeys.size()> moderation{};
};

// FNV-1a 64 of a user name: trimmed, leading '@' removed, every character through fold_char.
[[nodiscard]] std::uint64_t user_key(std::string_view name);

// Priority of an item in the reader queue (higher is spoken first).
[[nodiscard]] std::uint8_t chat_priority(const ChatItem& item);

class ChatFilter {
 public:
  explicit ChatFilter(Wire settings);

  FilterOutcome process(ChatItem item, std::uint64_t now_ms);

  // New settings: recompiled, spam guard reconfigured, queue trimmed to max_pending; the
  // memories, queue and counters stay.
  void update_settings(Wire settings);

  // The next item to speak: highest priority, then lowest seq.
  [[nodiscard]] std::optional<QueuedChat> pop_next();
  // Drops the comments, follows and shares queued more than `ttl_ms` before `now_ms` (gifts and
  // manual items never expire), counts them as expired and returns how many went.
  std::size_t expire(std::uint64_t now_ms);
  // At most `limit` queued items in speaking order (highest priority first, oldest first within
  // one), valid until the queue next changes.
  [[nodiscard]] std::vector<const QueuedChat*> speaking_order(std::size_t limit) const;
  // Whether a queued item has outlived the settings' ttl_ms (only comments, follows and shares).
  [[nodiscard]] bool is_expired(const QueuedChat& queued, std::uint64_t now_ms) const;
  // Empties the queue.
  void clear();
  // Empties the queue and forgets the cooldown, duplicate and spam memories.
  void reset();

  [[nodiscard]] bool contains_blocked(std::string_view text) const;
  [[nodiscard]] std::size_t pending() const { return pending_; }
  [[nodiscard]] const Wire& settings() const { return settings_; }
  [[nodiscard]] const Moderator& moderator() const { return *compiled_.moderator; }
  [[nodiscard]] const Pronouncer& pronouncer() const { return compiled_.pronouncer; }
  [[nodiscard]] const ReaderStats& stats() const { return stats_; }
  [[nodiscard]] ReaderStats& stats() { return stats_; }
  [[nodiscard]] SpamGuard& spam_guard() { return spam_; }

 private:
  struct Compiled {
    std::shared_ptr<const Moderator> moderator;
    Pronouncer pronouncer;
    std::optional<MultiMatcher> blocked_words;
    std::unordered_set<std::uint64_t> blocked_users;
    std::unordered_set<std::uint64_t> allowed_users;
  };
  static Compiled compile(const Wire& settings);

  FilterOutcome reject(RejectReason reason);
  std::optional<std::uint64_t> merge_gift(const ChatItem& item, std::uint64_t user);
  void insert_in_order(std::deque<QueuedChat>& list, QueuedChat queued);
  void evict_lowest();

  Wire settings_;
  Compiled compiled_;
  RecentMap cooldown_;
  RecentMap dedup_;
  std::string cleaned_;
  SpamGuard spam_;
  std::map<std::uint8_t, std::deque<QueuedChat>> queue_;
  std::size_t pending_ = 0;
  std::uint64_t seq_ = 0;
  ReaderStats stats_;
  FoldedText scratch_;
  mutable std::string folded_;
  std::string rewritten_;
};

}  // namespace qv::voice_chat
