// qv/voice_chat/reader_limits.cpp - the working ranges of the reader settings.
#include "qv/voice_chat/reader_limits.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "unicode.hpp"

namespace qv::voice_chat {
namespace {

// Brings reader settings into the ranges the reader works with, correcting values instead of
// rejecting them. normalize_reader_settings adjusts its own copy: it limits numbers, removes blank
// list entries, normalizes the moderation part and returns the result.
constexpr std::int64_t kMaxWindowMs = 600000;

// Trimming serves only the test; entries that stay keep their surrounding spaces.
void drop_blank(std::vector<std::string>& list) {
  std::erase_if(list, [](const std::string& entry) { return uni::trim(entry).empty(); });
}

// Negative durations become 0 and long ones stop at the shared maximum.
std::int64_t window(std::int64_t ms) { return std::clamp<std::int64_t>(ms, 0, kMaxWindowMs); }

}  // namespace

Wire normalize_reader_settings(Wire settings) {
  settings.max_chars = std::clamp<std::uint64_t>(settings.max_chars, 20, 500);
  settings.max_pending = std::clamp<std::uint64_t>(settings.max_pending, 1, 1000);
  // Unlike the windows, this has a nonzero minimum: 0 becomes 2000.
  settings.ttl_ms = std::clamp<std::int64_t>(settings.ttl_ms, 2000, kMaxWindowMs);
  settings.user_cooldown_ms = window(settings.user_cooldown_ms);
  settings.dedup_window_ms = window(settings.dedup_window_ms);
  drop_blank(settings.blocked_words);
  drop_blank(settings.blocked_users);
  drop_blank(settings.allowed_users);
  settings.moderation = settings.moderation.normalized();
  SpamConfig& spam = settings.spam;
  spam.flood_window_ms = window(spam.flood_window_ms);
  spam.flood_mute_ms = window(spam.flood_mute_ms);
  spam.copypasta_window_ms = window(spam.copypasta_window_ms);
  spam.max_raw_chars = std::clamp<std::uint64_t>(spam.max_raw_chars, 50, 2000);
  // Unsigned values need only an upper bound here, and 0 is kept.
  spam.flood_max = std::min<std::uint32_t>(spam.flood_max, 15);
  spam.copypasta_distance = std::min<std::uint32_t>(spam.copypasta_distance, 16);
  // Pointers let the loop change the fields themselves, so 150 becomes 100 in the returned
  // settings.
  for (std::uint32_t* pct : {&spam.caps_pct, &spam.repeat_distinct_pct, &spam.repeat_word_distinct_pct,
                             &spam.foreign_script_pct}) {
    *pct = std::min<std::uint32_t>(*pct, 100);
  }
  return settings;
}

}  // namespace qv::voice_chat
