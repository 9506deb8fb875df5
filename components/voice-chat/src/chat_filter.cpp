// qv/voice_chat/chat_filter.cpp - the reader's rules for each chat item, and its queue.
#include "qv/voice_chat/chat_filter.hpp"

#include "fnv.hpp"
#include "qv/voice_chat/clean.hpp"
#include "unicode.hpp"

#include <algorithm>
#include <limits>

namespace qv::voice_chat {
namespace {

// Gift priorities run from this base to base + 4, one per tier. That keeps them above shares (30)
// and below manual items (60), and merge_gift scans exactly this range, so a new tier must be
// added in both places.
constexpr std::uint8_t kGiftBase = 40;

// Tiers step by powers of ten with the lower bound included: 99 is tier 1 and 100 is tier 2.
std::uint8_t gift_tier(std::uint64_t value) {
  if (value < 10) return 0;
  if (value < 100) return 1;
  if (value < 1000) return 2;
  if (value < 10000) return 3;
  return 4;
}

// Both factors are widened before the multiplication, so 3,000,000 gifts of 2,000 diamonds give
// 6,000,000,000 instead of wrapping at 32 bits.
std::uint64_t gift_value(const ChatGift& gift) {
  return static_cast<std::uint64_t>(gift.count) * static_cast<std::uint64_t>(gift.diamonds);
}

// Rank against min_prio: comment 0, follow 1, share 2, gift 3 (manual items never ranked).
std::uint8_t kind_rank(const ChatKind& kind) {
  if (std::holds_alternative<ChatFollow>(kind)) return 1;
  if (std::holds_alternative<ChatShare>(kind)) return 2;
  if (std::holds_alternative<ChatGift>(kind)) return 3;
  return 0;
}

// A kind without a toggle of its own counts as enabled.
bool kind_enabled(const ChatKind& kind, const KindToggles& read) {
  if (std::holds_alternative<ChatComment>(kind)) return read.comments;
  if (std::holds_alternative<ChatGift>(kind)) return read.gifts;
  if (std::holds_alternative<ChatFollow>(kind)) return read.follows;
  if (std::holds_alternative<ChatShare>(kind)) return read.shares;
  return true;
}

bool holds_role(const ChatBadges& badges, AudienceRole role) {
  switch (role) {
    case AudienceRole::Follower: return badges.follower;
    case AudienceRole::Subscriber: return badges.subscriber;
    case AudienceRole::Moderator: return badges.moderator;
    case AudienceRole::TopGifter: return badges.top_gifter;
    case AudienceRole::FanClub: return badges.fan_club_level != 0;
  }
  return false;
}

// Works on decoded code points, not bytes, so that a multi-byte letter reaches append_lower whole.
std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto d = uni::decode(text, i);
    uni::append_lower(out, d.cp);
    i += d.size;
  }
  return out;
}

// FNV-1a 64 over the folded letters and digits of a cleaned text.
std::uint64_t text_key(std::string_view text) {
  std::uint64_t hash = kFnvOffset;
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = uni::decode(text, i);
    i += d.size;
    // Spaces and punctuation stay out of the hash, so "hi, you" and "hi you!!" get the same key
    // and the second is treated as a duplicate.
    if (!uni::is_reader_letter(d.cp) && !uni::is_reader_digit(d.cp)) continue;
    bytes.clear();
    uni::append_utf8(bytes, fold_char(d.cp));
    fnv_add(hash, bytes);
  }
  return hash;
}

// The key must be one of keys, because the position found is used as an index without a check.
// counters and keys must list the same statistics in the same order.
void bump(std::array<std::uint64_t, 9>& counters, std::string_view key, const std::array<std::string_view, 9>& keys) {
  const auto it = std::find(keys.begin(), keys.end(), key);
  ++counters[static_cast<std::size_t>(it - keys.begin())];
}

}  // namespace

// The names must stand in the order of the RejectReason enumerators, since the enum value is the
// index. A new reason needs its name at the matching position.
std::string_view reject_key(RejectReason reason) {
  constexpr std::array<std::string_view, kRejectReasonCount> kKeys = {
      "disabled", "kind_off",  "below_min_prio", "gift_too_small", "blocked_user", "role_filter", "link",
      "blocked_word", "empty", "cooldown", "duplicate", "queue_full", "spam", "profanity"};
  return kKeys[static_cast<std::size_t>(reason)];
}

// Sender ids, nicknames and the entries of the blocked and allowed lists all go through this
// function, which is what makes them comparable. Outer white space and leading "@" signs are
// dropped and characters are folded, so " @user1" and "user1" share a key. Changing the folding
// here changes matching for the lists, cooldown, spam state and gift merging together.
std::uint64_t user_key(std::string_view name) {
  std::string_view text = uni::trim(name);
  while (!text.empty() && text.front() == '@') text.remove_prefix(1);
  std::uint64_t hash = kFnvOffset;
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = uni::decode(text, i);
    i += d.size;
    bytes.clear();
    uni::append_utf8(bytes, fold_char(d.cp));
    fnv_add(hash, bytes);
  }
  return hash;
}

// A higher value is spoken first and evicted last. A gift of 5 at 30 diamonds is worth 150, which
// is tier 2, so it gets 42. Moderator is tested before subscriber, so a sender with both badges
// gets 12.
std::uint8_t chat_priority(const ChatItem& item) {
  if (item.is_manual()) return 60;
  if (const ChatGift* gift = item.gift()) return static_cast<std::uint8_t>(kGiftBase + gift_tier(gift_value(*gift)));
  if (std::holds_alternative<ChatFollow>(item.kind)) return 20;
  if (std::holds_alternative<ChatShare>(item.kind)) return 30;
  if (item.badges.moderator) return 12;
  if (item.badges.subscriber) return 11;
  return 10;
}

// Turns the settings into the lookup structures that process uses, so the folding and hashing of
// the lists happens once per settings change and not once per item. It has to run again whenever
// settings_ changes.
ChatFilter::Compiled ChatFilter::compile(const Wire& settings) {
  Compiled c;
  c.moderator = std::make_shared<const Moderator>(settings.moderation, settings.default_lang);
  c.pronouncer = Pronouncer(settings.pronunciations, settings.spell_acronyms);
  std::vector<std::string> words;
  for (const auto& word : settings.blocked_words) {
    // Entries that fold_word turns down, or whose folded form is a single byte, are left out. If
    // none remain, no matcher is built and contains_blocked returns false at once.
    if (auto folded = fold_word(word); folded && folded->size() > 1) words.push_back(std::move(*folded));
  }
  if (!words.empty()) c.blocked_words = MultiMatcher::build(words);
  for (const auto& user : settings.blocked_users) {
    // A blank entry would get the key of an empty name and so block items whose nickname is empty.
    if (!uni::trim(user).empty()) c.blocked_users.insert(user_key(user));
  }
  for (const auto& user : settings.allowed_users) {
    if (!uni::trim(user).empty()) c.allowed_users.insert(user_key(user));
  }
  return c;
}

// compile reads the member settings_, as the parameter has been moved from by then. Members are
// initialised in declaration order, so settings_ must stay declared before compiled_ and spam_.
ChatFilter::ChatFilter(Wire settings)
    : settings_(std::move(settings)), compiled_(compile(settings_)), spam_(settings_.spam) {}

// Items already queued are not filtered again under the new rules; the queue is only trimmed to
// the new limit, lowest priority first. The loop relies on pending_ matching the real number of
// queued items, because evict_lowest does nothing on an empty queue and the loop would then never
// end.
void ChatFilter::update_settings(Wire settings) {
  settings_ = std::move(settings);
  compiled_ = compile(settings_);
  spam_.configure(settings_.spam);
  while (pending_ > settings_.max_pending) evict_lowest();
}

// Although const, this overwrites the shared buffer folded_, so two threads must not call it on
// the same filter at once.
bool ChatFilter::contains_blocked(std::string_view text) const {
  if (!compiled_.blocked_words) return false;
  fold_simple(text, folded_);
  return compiled_.blocked_words->contains_any(folded_);
}

FilterOutcome ChatFilter::reject(RejectReason reason) {
  ++stats_.rejected[static_cast<std::size_t>(reason)];
  return FilterOutcome::rejected(reason);
}

// Runs the checks in a fixed order and returns at the first refusal: settings and kind, sender,
// spam and cooldown, moderation, cleaning, blocked words, duplicates, gift merging, then room in
// the queue. Manual items skip the first block and the duplicate test, but are still cleaned,
// checked for emptiness and subject to the queue limit. now_ms comes from the caller and must use
// the same clock as is_expired and expire.
FilterOutcome ChatFilter::process(ChatItem item, std::uint64_t now_ms) {
  ++stats_.received;
  const std::uint64_t user = user_key(item.user);
  const std::uint64_t nick = user_key(item.nickname);
  const bool manual = item.is_manual();
  const bool comment = item.is_comment();
  // A working copy that caps lowering and moderation may change. item.text keeps the original,
  // which the blocked word test reads later and which is stored with the queued item.
  std::string text = item.text;
  bool anonymize = false;

  if (!manual) {
    if (!settings_.enabled) return reject(RejectReason::Disabled);
    if (!kind_enabled(item.kind, settings_.read)) return reject(RejectReason::KindOff);
    // A threshold of 2 refuses comments (0) and follows (1) and lets shares and gifts through.
    if (kind_rank(item.kind) < static_cast<std::uint8_t>(settings_.min_prio)) return reject(RejectReason::BelowMinPrio);
    if (const ChatGift* gift = item.gift(); gift != nullptr && gift_value(*gift) < settings_.min_gift_value) {
      return reject(RejectReason::GiftTooSmall);
    }
    const auto& blocked = compiled_.blocked_users;
    if (!blocked.empty() && (blocked.contains(user) || blocked.contains(nick))) return reject(RejectReason::BlockedUser);
    // Trust comes from the sender's id alone: anybody can choose a trusted user's nickname.
    const bool trusted = compiled_.allowed_users.contains(user);
    // Being trusted skips the audience, spam and cooldown tests. Moderation, blocked words and
    // duplicates still apply to a trusted sender.
    if (comment && !trusted) {
      const auto& audience = settings_.audience;
      // An empty audience admits everybody; otherwise holding one of the listed roles is enough.
      if (!audience.empty() &&
          std::none_of(audience.begin(), audience.end(), [&](AudienceRole r) { return holds_role(item.badges, r); })) {
        return reject(RejectReason::RoleFilter);
      }
      const SpamVerdict verdict = spam_.check(user, text, now_ms);
      if (verdict.spam) {
        bump(stats_.spam, spam_rule_key(verdict.rule), kSpamStatKeys);
        return reject(RejectReason::Spam);
      }
      if (verdict.lower_caps) {
        text = lower_case(text);
        bump(stats_.spam, "caps_lowered", kSpamStatKeys);
      }
      cooldown_.purge(settings_.user_cooldown_ms, now_ms);
      // Only tested here. The time is recorded near the end, once the comment is sure to be
      // queued, so a refused comment does not start a new cooldown.
      if (cooldown_.seen_within(user, settings_.user_cooldown_ms, now_ms)) return reject(RejectReason::Cooldown);
    }
    const Moderator& moderator = *compiled_.moderator;
    if (moderator.active()) {
      if (comment) {
        const ScanSummary summary = moderator.scan(text, scratch_);
        if (summary.hits > 0) {
          bump(stats_.moderation, kModerationStatKeys[summary.severity], kModerationStatKeys);
          if (summary.hate) bump(stats_.moderation, "hate", kModerationStatKeys);
          const auto action = static_cast<ModerationAction>(summary.action);
          if (action == ModerationAction::Beep) bump(stats_.moderation, "beeped", kModerationStatKeys);
          if (action == ModerationAction::OmitWord) bump(stats_.moderation, "omitted", kModerationStatKeys);
          if (action == ModerationAction::Skip) bump(stats_.moderation, "skipped", kModerationStatKeys);
          // This stands before the Skip return so that a skipped comment can still mute its
          // sender. Trust prevents the mute but not the rejection.
          if (summary.strike && moderator.config().strike_mute_ms >= 1 && !trusted) {
            spam_.mute(user, now_ms, moderator.config().strike_mute_ms);
            bump(stats_.moderation, "strikes", kModerationStatKeys);
          }
          if (action == ModerationAction::Skip) return reject(RejectReason::Profanity);
          if (action == ModerationAction::Beep || action == ModerationAction::OmitWord) {
            // The spans in scratch_ are offsets found in this text, so the rewrite must come
            // before the nickname scan below, which uses the same scratch_.
            rewrite_spans(text, scratch_.spans, rewritten_);
            text = rewritten_;
          }
        }
      }
      const NickPolicy policy = moderator.config().nick_policy;
      // The nickname is checked for gifts, follows and shares too, not just for comments.
      if (policy != NickPolicy::Read && !item.nickname.empty()) {
        const ScanSummary summary = moderator.scan(item.nickname, scratch_);
        const bool offensive = summary.action != kNoValue &&
                               summary.action >= static_cast<std::uint8_t>(ModerationAction::Beep);
        if (offensive && policy == NickPolicy::Skip) return reject(RejectReason::Profanity);
        // The nickname itself stays unchanged in the item; hiding it is passed on through the
        // anonymize flag of the queued entry.
        if (offensive) {
          bump(stats_.moderation, "nick_hidden", kModerationStatKeys);
          anonymize = true;
        }
      }
    }
  }

  std::string spoken;
  if (comment || manual) {
    // The min keeps a 64-bit limit from being cut down to a small number where size_t has 32 bits.
    const CleanOptions options{static_cast<std::size_t>(std::min<std::uint64_t>(settings_.max_chars, SIZE_MAX)),
                               manual ? LinkPolicy::Remove : settings_.links, settings_.emoji_mode()};
    const CleanResult cleaned = clean_text(text, options, cleaned_);
    if (cleaned.outcome == CleanOutcome::DroppedForLink) return reject(RejectReason::Link);
    // Digits, punctuation and marks for links or emoji add nothing to this count, so "123" is
    // empty, and so is a lone link even under LinkPolicy::Say. Each emoji kept by name counts as
    // one.
    if (cleaned.letters < 2) return reject(RejectReason::Empty);
    spoken = cleaned_;
  }
  // Reads the original text, so a word that moderation has beeped or removed is still found.
  // Nicknames are tested for gifts, follows and shares as well.
  if (!manual && (contains_blocked(item.text) || contains_blocked(item.nickname))) {
    return reject(RejectReason::BlockedWord);
  }
  std::uint64_t key = 0;
  if (comment) {
    // Built from the cleaned text, so comments that differ only in what cleaning removes count as
    // the same.
    key = text_key(spoken);
    dedup_.purge(settings_.dedup_window_ms, now_ms);
    if (dedup_.seen_within(key, settings_.dedup_window_ms, now_ms)) return reject(RejectReason::Duplicate);
  }
  if (item.gift() != nullptr && settings_.merge_gifts) {
    // Merging comes before the capacity test because it takes no new slot: a repeated gift is
    // accepted even when the queue is full.
    if (const auto seq = merge_gift(item, user)) {
      ++stats_.merged;
      return FilterOutcome::merged(*seq);
    }
  }
  const std::uint8_t priority = chat_priority(item);
  if (pending_ >= settings_.max_pending) {
    // On a tie the newcomer wins and the oldest item of the lowest level goes. With a full queue
    // whose lowest level is 11, a plain comment of 10 is refused, while one of 11 pushes out the
    // first item at 11. A limit of 0 refuses everything, as the queue is then empty.
    if (queue_.empty() || queue_.begin()->first > priority) return reject(RejectReason::QueueFull);
    evict_lowest();
  }
  if (comment) {
    // Recorded only after the last possible refusal, so that a comment turned down for a full
    // queue can be sent again.
    cooldown_.record(user, now_ms);
    dedup_.record(key, now_ms);
  }
  QueuedChat queued;
  queued.text = std::move(spoken);
  queued.item = std::move(item);
  queued.seq = ++seq_;
  queued.user_key = user;
  queued.enqueued_ms = now_ms;
  queued.anonymize = anonymize;
  queued.priority = priority;
  // Saved now because queued is moved from on the next line.
  const std::uint64_t seq = queued.seq;
  // Sequence numbers grow, so appending keeps each level sorted by seq, which insert_in_order
  // depends on.
  queue_[priority].push_back(std::move(queued));
  ++pending_;
  ++stats_.queued;
  stats_.max_pending_seen = std::max<std::uint64_t>(stats_.max_pending_seen, pending_);
  return FilterOutcome::queued(seq);
}

// Looks for a waiting gift with the same sender key and gift name and adds the new count to it.
// The older entry survives with its seq, time and nickname; nothing else from the incoming item is
// kept. Returns that seq, or nullopt when there is nothing to merge with. pending_ stays the same,
// since one entry leaves and returns.
std::optional<std::uint64_t> ChatFilter::merge_gift(const ChatItem& item, std::uint64_t user) {
  const ChatGift& incoming = *item.gift();
  for (std::uint8_t p = kGiftBase; p <= kGiftBase + 4; ++p) {
    const auto level = queue_.find(p);
    if (level == queue_.end()) continue;
    auto& list = level->second;
    const auto it = std::find_if(list.begin(), list.end(), [&](const QueuedChat& q) {
      const ChatGift* g = q.item.gift();
      return g != nullptr && q.user_key == user && g->name == incoming.name;
    });
    if (it == list.end()) continue;
    // The entry is taken out before its count changes because the new value may move it to another
    // level. An emptied level must be erased: evict_lowest and pop_next call front() on a level
    // without checking it. list is no longer valid after that.
    QueuedChat found = std::move(*it);
    list.erase(it);
    if (list.empty()) queue_.erase(level);
    auto& gift = std::get<ChatGift>(found.item.kind);
    const std::uint64_t sum = static_cast<std::uint64_t>(gift.count) + incoming.count;
    // The sum is held at the 32-bit maximum instead of wrapping round to a small count.
    gift.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
    // Five gifts of 1 diamond sit at priority 40; five more raise the value to 10, which is tier
    // 1, and the entry moves to 41.
    found.priority = static_cast<std::uint8_t>(kGiftBase + gift_tier(gift_value(gift)));
    const std::uint64_t seq = found.seq;
    insert_in_order(queue_[found.priority], std::move(found));
    return seq;
  }
  return std::nullopt;
}

// The list must be sorted by seq. A merged gift keeps its old number, so it goes ahead of items
// that arrived after it instead of to the back.
void ChatFilter::insert_in_order(std::deque<QueuedChat>& list, QueuedChat queued) {
  const auto at = std::lower_bound(list.begin(), list.end(), queued.seq,
                                   [](const QueuedChat& q, std::uint64_t seq) { return q.seq < seq; });
  list.insert(at, std::move(queued));
}

// Drops the oldest item of the lowest level. Like the other removals, it erases a level that
// becomes empty and keeps pending_ in step.
void ChatFilter::evict_lowest() {
  if (queue_.empty()) return;
  auto lowest = queue_.begin();
  lowest->second.pop_front();
  if (lowest->second.empty()) queue_.erase(lowest);
  --pending_;
  ++stats_.evicted;
}

// Takes the oldest item of the highest level. Age is not looked at here, so stale items come out
// unless expire has run first.
std::optional<QueuedChat> ChatFilter::pop_next() {
  if (queue_.empty()) return std::nullopt;
  auto highest = std::prev(queue_.end());
  QueuedChat next = std::move(highest->second.front());
  highest->second.pop_front();
  if (highest->second.empty()) queue_.erase(highest);
  --pending_;
  return next;
}

bool ChatFilter::is_expired(const QueuedChat& queued, std::uint64_t now_ms) const {
  // Gifts and manual items do not expire. The clock test guards the unsigned subtraction below,
  // which would wrap to a huge age if now_ms were earlier than the enqueue time.
  if (queued.item.gift() != nullptr || queued.item.is_manual() || now_ms < queued.enqueued_ms) {
    return false;
  }
  // An item exactly as old as the limit is kept: queued at 1000 with a limit of 5000, it stays at
  // 6000 and goes at 6001. A negative limit acts as 0.
  return now_ms - queued.enqueued_ms > static_cast<std::uint64_t>(std::max<std::int64_t>(settings_.ttl_ms, 0));
}

std::size_t ChatFilter::expire(std::uint64_t now_ms) {
  std::size_t dropped = 0;
  for (auto it = queue_.begin(); it != queue_.end();) {
    dropped += std::erase_if(it->second, [&](const QueuedChat& queued) { return is_expired(queued, now_ms); });
    // erase returns the next level, so the walk goes on correctly after an emptied level is
    // removed.
    it = it->second.empty() ? queue_.erase(it) : std::next(it);
  }
  pending_ -= dropped;
  stats_.expired += dropped;
  return dropped;
}

// Lists up to limit items in the order pop_next would return them, without removing them. The
// pointers lead into queue_, so use them before the next call that changes the queue.
std::vector<const QueuedChat*> ChatFilter::speaking_order(std::size_t limit) const {
  std::vector<const QueuedChat*> out;
  for (auto it = queue_.rbegin(); it != queue_.rend() && out.size() < limit; ++it) {
    for (const QueuedChat& queued : it->second) {
      if (out.size() == limit) {
        break;
      }
      out.push_back(&queued);
    }
  }
  return out;
}

void ChatFilter::clear() {
  queue_.clear();
  pending_ = 0;
}

// Forgets the queue and the sender history. Settings, statistics and seq_ are kept, so sequence
// numbers do not start again.
void ChatFilter::reset() {
  clear();
  cooldown_.clear();
  dedup_.clear();
  spam_.reset();
}

}  // namespace qv::voice_chat
