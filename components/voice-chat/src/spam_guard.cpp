// qv/voice_chat/spam_guard.cpp - the spam rules.
#include "qv/voice_chat/spam_guard.hpp"

#include "fnv.hpp"
#include "qv/voice_chat/fold.hpp"
#include "qv/voice_chat/multi_matcher.hpp"
#include "unicode.hpp"

#include <algorithm>
#include <bit>
#include <bitset>
#include <mutex>
#include <vector>

namespace qv::voice_chat {
namespace {

// Judges chat messages one by one: SpamGuard::check goes through the rules in a fixed order and
// returns at the first that fires, or else gives a clean verdict that also says whether to lower
// the capitals. gather walks the text once and supplies the counts for the phone, length, mention,
// script, repeat and capitals tests. Word hashes feed both the repeated-word test and simhash,
// whose fingerprints are compared with those in copies_. Message times and mutes live in users_;
// both stores last from call to call until reset clears them.
constexpr std::size_t kMaxUsers = 20000;
constexpr std::size_t kMaxCopies = 256;
constexpr std::size_t kMaxCopyUsers = 8;
constexpr std::size_t kRememberedSymbols = 32;
constexpr std::size_t kRememberedWords = 64;
// Ten minutes: the ceiling that configure sets on both windows and on the flood mute. A direct
// call of mute is not bound by it.
constexpr std::int64_t kMaxWindowMs = 600000;

const std::vector<std::string> kPromoPhrases = {
    "seguidores gratis", "sigueme y te sigo", "te sigo si me sigues", "sigo de vuelta", "gana seguidores",
    "compra seguidores", "follow for follow", "follow4follow", "f4f", "s4s", "l4l", "sub4sub", "free followers",
    "buy followers", "check my profile", "check out my channel", "segue de volta", "sigo de volta",
    "ganhe seguidores", "followers gratuits", "kostenlose follower", "follower gratis", "segui per segui",
    "seguimi e ti seguo", "gratis volgers", "volg voor volg"};

// Built once per process, on first use.
const MultiMatcher* promo_matcher() {
  static std::once_flag once;
  static std::optional<MultiMatcher> matcher;
  // Threads that arrive during the first build wait for it, so they all see the finished matcher.
  std::call_once(once, [] {
    const auto folded = fold_list(kPromoPhrases);
    matcher = MultiMatcher::build(folded);
  });
  // Null when the build gave no matcher; check then skips the phrase test.
  return matcher ? &*matcher : nullptr;
}

// Letters beyond ASCII that do not count as foreign: accented Latin, the mathematical alphabets
// and the fullwidth forms. Greek and Cyrillic letters, for instance, fall outside.
bool is_native_letter_range(char32_t c) {
  return (c >= 0xC0 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0x1D400 && c <= 0x1D7FF) ||
         (c >= 0xFF21 && c <= 0xFF5A);
}

// Recognises phone numbers digit by digit.
class PhoneScanner {
 public:
  // Feeds one character; true when a number has just been completed.
  bool feed(char32_t c) {
    if (c >= '0' && c <= '9') {
      const bool starts_group = group_digits_ == 0;
      ++digits_;
      ++group_digits_;
      // A + or ( ahead of the first digit lowers the need from nine digits to eight.
      const std::size_t needed = marked_ ? 8 : 9;
      const std::size_t groups = ended_groups_ + 1;
      const std::size_t one_digit = one_digit_groups_ + (starts_group ? 1 : 0);
      // The group in progress counts too, and groups must exceed twice the one-digit ones. "123
      // 456 789" completes at its ninth digit with 3 groups, none of one digit; "1 2 3 4 5 6 7 8
      // 9" has 9 groups but 9 of one digit, and 9 > 18 fails.
      return digits_ >= needed && groups > 2 * one_digit;
    }
    if (c == ' ' || c == '(' || c == ')' || c == '+' || c == '-') {
      if (digits_ == 0) {
        if (c == '+' || c == '(') marked_ = true;
        return false;
      }
      // Only the first separator after a digit closes a group, so "12 - 34" has two groups and not
      // more.
      if (group_digits_ > 0) {
        if (group_digits_ == 1) ++one_digit_groups_;
        ++ended_groups_;
        group_digits_ = 0;
      }
      return false;
    }
    *this = PhoneScanner{};
    return false;
  }

 private:
  std::size_t digits_ = 0;
  std::size_t group_digits_ = 0;
  std::size_t ended_groups_ = 0;
  std::size_t one_digit_groups_ = 0;
  // Set before the first digit, and lost with everything else at a character that is neither a
  // digit nor a separator.
  bool marked_ = false;
};

struct TextStats {
  std::size_t chars = 0;
  std::size_t non_space = 0;
  std::size_t letters = 0;
  std::size_t upper = 0;
  std::size_t foreign = 0;
  std::size_t distinct = 0;
  std::size_t mentions = 0;
  // When set, gather stopped at the number and the other counts cover only the text up to there.
  bool phone = false;
};

TextStats gather(std::string_view text, bool stop_at_phone) {
  TextStats s;
  std::bitset<128> ascii_seen;
  std::vector<char32_t> symbols;
  PhoneScanner phone;
  bool after_space = true;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = uni::decode(text, i);
    i += d.size;
    const char32_t c = d.cp;
    ++s.chars;
    const bool space = uni::is_white_space(c);
    if (!space) {
      ++s.non_space;
      if (c < 0x80) {
        if (!ascii_seen.test(c)) {
          ascii_seen.set(c);
          ++s.distinct;
        }
      } else if (std::find(symbols.begin(), symbols.end(), c) == symbols.end()) {
        ++s.distinct;
        // Once the list is full, a symbol missing from it counts as distinct each time it appears.
        // That can only raise the variety, so the limit never makes a text look more repetitive.
        if (symbols.size() < kRememberedSymbols) symbols.push_back(c);
      }
    }
    if (uni::is_reader_letter(c)) {
      ++s.letters;
      if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && uni::is_uppercase(c))) ++s.upper;
      if (c >= 0x80 && !is_native_letter_range(c)) ++s.foreign;
    }
    // An @ counts at the start of the text or after white space, so "a@b" holds no mention.
    // after_space must be updated after this test, as it describes the previous character.
    if (c == '@' && after_space) ++s.mentions;
    after_space = space;
    if (phone.feed(c) && stop_at_phone) {
      s.phone = true;
      return s;
    }
  }
  return s;
}

// Hash of a word's letters and digits folded with fold_char; `squeeze` skips a folded character
// equal to the previous one kept. False when the word holds no letter or digit.
bool word_hash(std::string_view word, bool squeeze, std::uint64_t& hash) {
  hash = kFnvOffset;
  bool any = false;
  char32_t previous = 0;
  std::string bytes;
  for (std::size_t i = 0; i < word.size();) {
    const auto d = uni::decode(word, i);
    i += d.size;
    if (!uni::is_word_char(d.cp)) continue;
    const char32_t folded = fold_char(d.cp);
    // `any` protects the first character, which has no predecessor to equal. With squeeze, "heyyy"
    // hashes like "hey".
    if (squeeze && any && folded == previous) continue;
    bytes.clear();
    uni::append_utf8(bytes, folded);
    fnv_add(hash, bytes);
    previous = folded;
    any = true;
  }
  return any;
}

template <typename F>
void for_each_word(std::string_view text, F&& f) {
  std::size_t at = 0;
  while (const auto word = uni::next_word(text, at)) f(word->text);
}

// Too few distinct words among at least eight; passes once 64 distinct words were seen.
bool repeated_words(std::string_view text, std::uint32_t distinct_pct) {
  std::vector<std::uint64_t> seen;
  std::size_t words = 0;
  bool overflow = false;
  for_each_word(text, [&](std::string_view word) {
    std::uint64_t h = 0;
    // The word walk cannot be cut short from in here, so after an overflow the remaining words are
    // passed over without hashing.
    if (overflow || !word_hash(word, false, h)) return;
    ++words;
    if (std::find(seen.begin(), seen.end(), h) != seen.end()) return;
    // Known words have returned above, so it is the 65th distinct word that sets overflow.
    if (seen.size() == kRememberedWords) {
      overflow = true;
      return;
    }
    seen.push_back(h);
  });
  if (overflow) return false;
  // At 50 percent, ten words with four distinct fire, as 400 < 500; with five distinct, 500 < 500
  // does not.
  return words >= 8 && seen.size() * 100 < static_cast<std::uint64_t>(distinct_pct) * words;
}

// Similarity fingerprint of the words and word pairs; `words` receives the counted words.
std::uint64_t simhash(std::string_view text, std::size_t& words) {
  // Every hash votes on all 64 bits, +1 for a set bit and -1 for a clear one, and the sign of the
  // total decides the output bit, a tie giving 0. Texts that share most of their words share most
  // votes, so their fingerprints tend to differ in few bits.
  std::array<int, 64> counters{};
  auto vote = [&](std::uint64_t v) {
    for (std::size_t bit = 0; bit < 64; ++bit) counters[bit] += ((v >> bit) & 1U) != 0 ? 1 : -1;
  };
  words = 0;
  std::uint64_t previous = 0;
  for_each_word(text, [&](std::string_view word) {
    std::uint64_t h = 0;
    if (!word_hash(word, true, h)) return;
    vote(h);
    if (words > 0) {
      // Rotating the previous hash makes the pair depend on word order, so the same words in
      // another order cast different votes.
      std::uint64_t p = (h * 0x9e3779b97f4a7c15ULL) ^ std::rotl(previous, 17);
      p ^= p >> 29;
      vote(p);
    }
    previous = h;
    ++words;
  });
  std::uint64_t out = 0;
  for (std::size_t bit = 0; bit < 64; ++bit) {
    if (counters[bit] > 0) out |= 1ULL << bit;
  }
  return out;
}

bool older_than(std::uint64_t time_ms, std::uint64_t now_ms, std::int64_t window_ms) {
  // The signed cast makes a time later than now_ms a negative age: now 100 and time 150 give -50,
  // which is not old. With a window of 0, a time equal to now is already old.
  return static_cast<std::int64_t>(now_ms - time_ms) >= window_ms;
}

}  // namespace

std::string_view spam_rule_key(SpamRule rule) {
  // The rule's value is the index, so this order has to follow the values of SpamRule.
  constexpr std::array<std::string_view, 8> kKeys = {"flood", "muted", "copypasta", "repeat",
                                                     "mentions", "long", "script", "promo"};
  return kKeys[static_cast<std::size_t>(rule)];
}

SpamGuard::SpamGuard(const SpamConfig& config) { configure(config); }

void SpamGuard::configure(const SpamConfig& config) {
  config_ = config;
  // check counts at most 16 stored times and needs more than flood_max of them. With 15 the rule
  // can still fire, as 16 > 15; a higher limit could never be exceeded.
  config_.flood_max = std::min<std::uint32_t>(config_.flood_max, 15);
  config_.flood_window_ms = std::clamp<std::int64_t>(config_.flood_window_ms, 0, kMaxWindowMs);
  config_.flood_mute_ms = std::clamp<std::int64_t>(config_.flood_mute_ms, 0, kMaxWindowMs);
  config_.copypasta_window_ms = std::clamp<std::int64_t>(config_.copypasta_window_ms, 0, kMaxWindowMs);
  config_.copypasta_distance = std::min<std::uint32_t>(config_.copypasta_distance, 16);
  config_.caps_pct = std::min<std::uint32_t>(config_.caps_pct, 100);
  config_.repeat_distinct_pct = std::min<std::uint32_t>(config_.repeat_distinct_pct, 100);
  config_.repeat_word_distinct_pct = std::min<std::uint32_t>(config_.repeat_word_distinct_pct, 100);
  config_.max_raw_chars = std::clamp<std::uint64_t>(config_.max_raw_chars, 50, 2000);
  config_.foreign_script_pct = std::min<std::uint32_t>(config_.foreign_script_pct, 100);
}

void SpamGuard::reset() {
  users_.clear();
  copies_.clear();
}

void SpamGuard::mute(std::uint64_t user, std::uint64_t now_ms, std::int64_t duration_ms) {
  if (duration_ms <= 0) return;
  UserRecord& record = users_[user];
  // The later end wins, so a short mute never cuts a longer one.
  record.muted_until = std::max(record.muted_until, now_ms + static_cast<std::uint64_t>(duration_ms));
}

void SpamGuard::purge_users(std::uint64_t now_ms) {
  std::erase_if(users_, [&](const auto& entry) {
    const UserRecord& r = entry.second;
    if (r.muted_until > now_ms) return false;
    if (r.count == 0) return true;
    // `next` is the slot after the newest time. Adding 15 modulo 16 steps back one slot without
    // going below zero: next = 0 gives 15.
    const std::uint64_t latest = r.times[(r.next + 15) % 16];
    return older_than(latest, now_ms, config_.flood_window_ms);
  });
  // Still full of active users: forget the unmuted ones, but keep every mute until it ends.
  if (users_.size() >= kMaxUsers) {
    std::erase_if(users_, [&](const auto& entry) { return entry.second.muted_until <= now_ms; });
  }
}

// Counts distinct users, other than the sender, who have a stored fingerprint within
// copypasta_distance bits. Several copies from one user count once, and the search ends at
// kMaxCopyUsers.
std::size_t SpamGuard::copies_near(std::uint64_t hash, std::uint64_t user) const {
  std::array<std::uint64_t, kMaxCopyUsers> found{};
  std::size_t count = 0;
  for (const Copy& copy : copies_) {
    if (count == kMaxCopyUsers) break;
    if (copy.user == user) continue;
    if (static_cast<std::uint32_t>(std::popcount(copy.simhash ^ hash)) > config_.copypasta_distance) continue;
    if (std::find(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count), copy.user) !=
        found.begin() + static_cast<std::ptrdiff_t>(count)) {
      continue;
    }
    found[count++] = copy.user;
  }
  return count;
}

SpamVerdict SpamGuard::check(std::uint64_t user, std::string_view text, std::uint64_t now_ms) {
  if (!config_.enabled) {
    // With the rules switched off a running mute still holds. find is used so that the lookup
    // creates no record.
    const auto it = users_.find(user);
    if (it != users_.end() && it->second.muted_until > now_ms) return SpamVerdict::fired(SpamRule::Muted);
    return SpamVerdict::clean(false);
  }
  // The purge must come before the reference below is taken, as it may erase records. It sweeps
  // all users, so it waits until the map is full.
  if (users_.size() >= kMaxUsers) purge_users(now_ms);
  UserRecord& record = users_[user];
  // The time is stored before the mute test, so messages sent during a mute count toward the flood
  // limit as well.
  record.times[record.next] = now_ms;
  record.next = static_cast<std::uint8_t>((record.next + 1) % 16);
  record.count = static_cast<std::uint8_t>(std::min<int>(record.count + 1, 16));

  if (record.muted_until > now_ms) return SpamVerdict::fired(SpamRule::Muted);
  if (config_.flood_max != 0) {
    std::size_t recent = 0;
    for (std::size_t i = 0; i < record.count; ++i) {
      if (!older_than(record.times[i], now_ms, config_.flood_window_ms)) ++recent;
    }
    // The current message is among those counted: with flood_max 5 and a window above zero, the
    // sixth message inside the window fires.
    if (recent > config_.flood_max) {
      record.muted_until = now_ms + static_cast<std::uint64_t>(config_.flood_mute_ms);
      return SpamVerdict::fired(SpamRule::Flood);
    }
  }

  const TextStats s = gather(text, config_.promo);
  // Must precede the tests on counts, which are incomplete when gather stopped at a number.
  if (s.phone) return SpamVerdict::fired(SpamRule::Promo);
  if (s.chars > config_.max_raw_chars) return SpamVerdict::fired(SpamRule::Long);
  if (config_.max_mentions >= 1 && s.mentions >= config_.max_mentions) return SpamVerdict::fired(SpamRule::Mentions);
  // Needs at least four letters and a share strictly above the limit: at 50 percent, two foreign
  // letters of four pass, as 200 > 200 fails, and three fire.
  if (config_.foreign_script_pct != 0 && s.letters > 3 &&
      s.foreign * 100 > static_cast<std::uint64_t>(config_.foreign_script_pct) * s.letters) {
    return SpamVerdict::fired(SpamRule::Script);
  }
  if (config_.repeat) {
    // Applies from 20 visible characters on: at 30 percent, 5 distinct among 20 fire, as 500 <
    // 600.
    if (s.non_space > 19 && s.distinct * 100 < static_cast<std::uint64_t>(config_.repeat_distinct_pct) * s.non_space) {
      return SpamVerdict::fired(SpamRule::Repeat);
    }
    if (repeated_words(text, config_.repeat_word_distinct_pct)) return SpamVerdict::fired(SpamRule::Repeat);
  }
  // Capitals alone never fire a rule; this flag only travels with a clean verdict.
  const bool lower_caps = config_.caps_to_lower && s.letters >= config_.caps_min_letters &&
                          s.upper * 100 >= static_cast<std::uint64_t>(config_.caps_pct) * s.letters;
  if (config_.promo) {
    fold_simple(text, folded_);
    const MultiMatcher* matcher = promo_matcher();
    if (matcher != nullptr && matcher->contains_any(folded_)) return SpamVerdict::fired(SpamRule::Promo);
  }
  if (config_.copypasta_users >= 2) {
    std::size_t words = 0;
    const std::uint64_t hash = simhash(text, words);
    // Texts under four counted words are neither compared nor stored, so many users may send the
    // same short greeting.
    if (words < 4) return SpamVerdict::clean(lower_caps);
    // Copies are stored in order of arrival, so the front is the oldest. At most 255 remain here,
    // which leaves room for the one pushed below.
    while (!copies_.empty() &&
           (copies_.size() > kMaxCopies - 1 || older_than(copies_.front().time_ms, now_ms, config_.copypasta_window_ms))) {
      copies_.pop_front();
    }
    const std::size_t others = copies_near(hash, user);
    copies_.push_back({hash, user, now_ms});
    // copies_near leaves out the sender, hence the + 1: with copypasta_users 3, two other users
    // with a close text are enough. The message is stored even when the rule fires, so later
    // copies are compared with it too.
    if (others + 1 >= config_.copypasta_users) return SpamVerdict::fired(SpamRule::Copypasta);
  }
  return SpamVerdict::clean(lower_caps);
}

}  // namespace qv::voice_chat
