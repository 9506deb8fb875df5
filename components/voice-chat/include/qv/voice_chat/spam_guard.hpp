// qv/voice_chat/spam_guard.hpp - spam rules for chat comments.
//
// Keeps a small memory per user (recent comment times in a ring of 16, a mute deadline) and of
// recent comment fingerprints, and applies, in order: muted, flood, long, mentions, foreign
// script, repeated characters or words, promotion phrases and phone numbers, copy-paste. It also
// says when a shouted comment should be read in lower case.
// Lives on: the voice pipeline's planning thread (single owner; no locking).
#pragma once

#include "qv/voice_chat/settings.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv::voice_chat {

enum class SpamRule : std::uint8_t { Flood = 0, Muted = 1, Copypasta = 2, Repeat = 3, Mentions = 4, Long = 5,
                                     Script = 6, Promo = 7 };

[[nodiscard]] std::string_view spam_rule_key(SpamRule rule);

struct SpamVerdict {
  bool spam = false;
  SpamRule rule = SpamRule::Flood;  // meaningful when spam
  bool lower_caps = false;          // clean verdict: read the text in lower case

  [[nodiscard]] static SpamVerdict clean(bool lower) { return {false, SpamRule::Flood, lower}; }
  [[nodiscard]] static SpamVerdict fired(SpamRule r) { return {true, r, false}; }
  friend bool operator==(const SpamVerdict&, const SpamVerdict&) = default;
};

class SpamGuard {
 public:
  explicit SpamGuard(const SpamConfig& config);

  // Takes a new configuration (clamped); the memories stay.
  void configure(const SpamConfig& config);
  [[nodiscard]] const SpamConfig& config() const { return config_; }

  // Checks one comment of `user` at `now_ms` and updates the memories.
  SpamVerdict check(std::uint64_t user, std::string_view text, std::uint64_t now_ms);

  // Mutes `user` until now + duration (a later deadline stays); nothing for a duration <= 0.
  void mute(std::uint64_t user, std::uint64_t now_ms, std::int64_t duration_ms);

  // Forgets every user and fingerprint.
  void reset();

  [[nodiscard]] std::size_t user_count() const { return users_.size(); }

 private:
  struct UserRecord {
    std::array<std::uint64_t, 16> times{};
    std::uint8_t next = 0;
    std::uint8_t count = 0;
    std::uint64_t muted_until = 0;
  };
  struct Copy {
    std::uint64_t simhash;
    std::uint64_t user;
    std::uint64_t time_ms;
  };

  void purge_users(std::uint64_t now_ms);
  std::size_t copies_near(std::uint64_t simhash, std::uint64_t user) const;

  SpamConfig config_;
  std::unordered_map<std::uint64_t, UserRecord> users_;
  std::deque<Copy> copies_;
  std::string folded_;
};

}  // namespace qv::voice_chat
