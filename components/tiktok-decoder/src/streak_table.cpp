// qv/tiktok_decoder/streak_table.cpp - streak steps, idle expiry and end notices.
#include "qv/tiktok_decoder/streak_table.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace qv::tiktok_decoder {
namespace {

std::uint64_t mix(std::uint64_t value) noexcept {
  value ^= value >> 31;
  value *= 0x9E3779B97F4A7C15ULL;
  value ^= value >> 29;
  return value;
}

// The streak's last event turned into the notice of its end.
LiveEvent end_notice(LiveEvent event, std::uint32_t total) {
  if (event.gift) {
    event.gift->count = 0;
    event.gift->diamonds_total = 0;
    event.gift->streak = LiveStreak{event.gift->streak ? event.gift->streak->streak_id : std::string(), total, true};
  }
  return event;
}

}  // namespace

std::size_t StreakTable::KeyHash::operator()(const StreakKey& key) const noexcept {
  return static_cast<std::size_t>(mix(key.user_id) ^ (mix(static_cast<std::uint64_t>(key.gift_id)) << 1) ^
                                  (mix(key.group_id) << 2));
}

std::optional<StreakStep> StreakTable::advance(const StreakKey& key, std::int32_t repeat_count, bool ends,
                                               std::int64_t mono_ms) {
  const auto repeat = static_cast<std::uint32_t>(std::clamp(repeat_count, 0, kMaxRepeat));
  auto [it, created] = entries_.try_emplace(key);
  Entry& entry = it->second;
  if (created) {
    entry.last_seen_mono_ms = mono_ms;
  } else if (mono_ms - entry.last_seen_mono_ms > kIdleLimitMs) {
    entry.highest = 0;
    entry.last_event.reset();
  }
  entry.last_seen_mono_ms = mono_ms;
  const std::uint32_t previous = entry.highest;
  entry.highest = std::max(entry.highest, repeat);
  if (ends) entries_.erase(it);

  if (repeat > previous) return StreakStep{repeat - previous, repeat, ends};
  if (ends && previous > 0) return StreakStep{0, previous, true};
  return std::nullopt;
}

void StreakTable::remember(const StreakKey& key, const LiveEvent& event) {
  const auto it = entries_.find(key);
  if (it != entries_.end()) it->second.last_event = event;
}

template <class Pred>
std::vector<LiveEvent> StreakTable::take_if(Pred should_take) {
  struct Taken {
    std::int64_t last_seen_mono_ms;
    StreakKey key;
    LiveEvent notice;
  };
  std::vector<Taken> taken;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!should_take(it->second)) {
      ++it;
      continue;
    }
    if (it->second.last_event) {
      taken.push_back({it->second.last_seen_mono_ms, it->first,
                       end_notice(std::move(*it->second.last_event), it->second.highest)});
    }
    it = entries_.erase(it);
  }
  std::sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) {
    return std::tie(a.last_seen_mono_ms, a.key.user_id, a.key.gift_id, a.key.group_id) <
           std::tie(b.last_seen_mono_ms, b.key.user_id, b.key.gift_id, b.key.group_id);
  });
  std::vector<LiveEvent> notices;
  notices.reserve(taken.size());
  for (Taken& item : taken) notices.push_back(std::move(item.notice));
  return notices;
}

std::vector<LiveEvent> StreakTable::take_idle(std::int64_t mono_ms) {
  return take_if([mono_ms](const Entry& entry) { return mono_ms - entry.last_seen_mono_ms > kIdleLimitMs; });
}

std::vector<LiveEvent> StreakTable::take_all() {
  return take_if([](const Entry&) { return true; });
}

}  // namespace qv::tiktok_decoder
