// qv/voice_chat/recent_map.hpp - a bounded memory of when 64-bit keys were last seen.
// Lives on: its owner's thread (no locking).
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

namespace qv::voice_chat {

class RecentMap {
 public:
  static constexpr std::size_t kMaxEntries = 20000;

  void record(std::uint64_t key, std::uint64_t now_ms);
  // Drops entries from the front while more than kMaxEntries remain or the front is window_ms old.
  void purge(std::int64_t window_ms, std::uint64_t now_ms);
  [[nodiscard]] bool seen_within(std::uint64_t key, std::int64_t window_ms, std::uint64_t now_ms) const;
  void clear();
  [[nodiscard]] std::size_t size() const { return order_.size(); }

 private:
  std::deque<std::pair<std::uint64_t, std::uint64_t>> order_;
  std::unordered_map<std::uint64_t, std::uint64_t> latest_;
};

}  // namespace qv::voice_chat
