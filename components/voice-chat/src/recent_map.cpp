// qv/voice_chat/recent_map.cpp - the bounded key-time memory.
#include "qv/voice_chat/recent_map.hpp"

namespace qv::voice_chat {

// Notes when keys were last recorded and answers whether one was seen inside a window. latest_
// holds the newest time per key, while order_ keeps the records in arrival order so that purge can
// drop them from the front.
void RecentMap::record(std::uint64_t key, std::uint64_t now_ms) {
  order_.emplace_back(key, now_ms);
  latest_[key] = now_ms;
}

void RecentMap::purge(std::int64_t window_ms, std::uint64_t now_ms) {
  while (!order_.empty()) {
    const auto [key, time] = order_.front();
    const bool old = static_cast<std::int64_t>(now_ms - time) >= window_ms;
    if (order_.size() <= kMaxEntries && !old) break;
    order_.pop_front();
    // A key recorded again has another time in the map, so its earlier queue entry must not erase
    // it.
    const auto it = latest_.find(key);
    if (it != latest_.end() && it->second == time) latest_.erase(it);
  }
}

bool RecentMap::seen_within(std::uint64_t key, std::int64_t window_ms, std::uint64_t now_ms) const {
  if (window_ms <= 0) return false;
  const auto it = latest_.find(key);
  return it != latest_.end() && static_cast<std::int64_t>(now_ms - it->second) < window_ms;
}

void RecentMap::clear() {
  order_.clear();
  latest_.clear();
}

}  // namespace qv::voice_chat
