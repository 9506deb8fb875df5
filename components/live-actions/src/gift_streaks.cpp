// qv/live_actions/gift_streaks.cpp - the gift-streak table.
#include "qv/live_actions/gift_streaks.hpp"

#include <algorithm>
#include <functional>

namespace qv::live_actions {

// Turns the running totals of gift streaks into the units each event adds, so repeated or late
// events don't count twice. gift_units keeps the highest total per user and streak id, and calls
// make_room before a new entry would exceed the cap.
std::size_t GiftStreakTable::KeyHash::operator()(const Key& key) const noexcept {
  const std::size_t user = key.user_id ? std::hash<std::string>{}(*key.user_id) : 0x9e3779b97f4a7c15ULL;
  return user ^ (std::hash<std::string>{}(key.streak_id) + 0x9e3779b97f4a7c15ULL + (user << 6) + (user >> 2));
}

// Drops idle streaks first and, if the table is still full, the one updated longest ago.
void GiftStreakTable::make_room(Instant now) {
  std::erase_if(entries_, [&](const auto& item) { return now - item.second.updated >= kStreakIdle; });
  if (entries_.size() < kMaxStreakEntries) return;
  const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return a.second.updated < b.second.updated;
  });
  entries_.erase(oldest);
}

std::uint64_t GiftStreakTable::gift_units(const RuleEvent& event, Instant now) {
  if (event.kind != EventKind::Gift || !event.gift) return 0;
  const tiktok_decoder::LiveGift& gift = *event.gift;
  if (!gift.streak) return gift.count;
  const tiktok_decoder::LiveStreak& streak = *gift.streak;
  Key key{event.user ? std::optional<std::string>(event.user->user_id) : std::nullopt, streak.streak_id};
  const std::uint64_t total = streak.total;
  auto found = entries_.find(key);
  // A streak first seen at total 10 with count 3 is taken to have stood at 7, so it adds 3 rather
  // than 10.
  const std::uint64_t previous = found != entries_.end() ? found->second.highest_total
                                 : total > gift.count   ? total - gift.count
                                                        : 0;
  // A total at or below the stored one adds 0 instead of wrapping around.
  const std::uint64_t units = total > previous ? total - previous : 0;
  if (streak.ended) {
    if (found != entries_.end()) entries_.erase(found);
    return units;
  }
  if (found == entries_.end()) {
    if (entries_.size() >= kMaxStreakEntries) make_room(now);
    // Storing the higher value keeps a late, lower total from making later units count again.
    entries_.emplace(std::move(key), Entry{std::max(total, previous), now});
  } else {
    found->second = Entry{std::max(total, previous), now};
  }
  return units;
}

}  // namespace qv::live_actions
