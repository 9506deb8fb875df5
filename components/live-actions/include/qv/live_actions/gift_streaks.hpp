// qv/live_actions/gift_streaks.hpp - how many new gifts a message of a gift streak adds.
//
// The live service repeats a streak's running total in every message of the streak, and may send
// the same total twice. The table keeps, per sender and streak, the highest total seen, so that
// every message is worth only the gifts it adds: totals 1, 5, 5, 8 give 1, 4, 0 and 3 units. The
// table holds at most kMaxStreakEntries entries; before a new key goes in at that size, entries
// idle for kStreakIdle or longer go, then the least recently updated one if still needed.
//
// Lives on: the thread of its owner (the orchestrator's "live-plan" thread; not thread-safe).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "qv/live_actions/instant.hpp"
#include "qv/live_actions/rule_event.hpp"

namespace qv::live_actions {

inline constexpr std::size_t kMaxStreakEntries = 4096;
inline constexpr std::chrono::seconds kStreakIdle{120};

class GiftStreakTable {
 public:
  // The gift units of an event, updating the table: 0 for anything but a gift event with gift
  // data; a gift's `count` without a streak; for a streak, its total minus the highest total seen
  // before (or, for a streak the table does not know, minus total - count), never below 0. An
  // ended streak leaves the table.
  [[nodiscard]] std::uint64_t gift_units(const RuleEvent& event, Instant now);

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  void clear() noexcept { entries_.clear(); }

 private:
  struct Key {
    std::optional<std::string> user_id;
    std::string streak_id;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };
  struct Entry {
    std::uint64_t highest_total = 0;
    Instant updated;
  };

  void make_room(Instant now);

  std::unordered_map<Key, Entry, KeyHash> entries_;
};

}  // namespace qv::live_actions
