// qv/tiktok_decoder/streak_table.hpp - gift streaks: new units per message and the end of each streak.
//
// A streakable gift is sent as a combo whose messages repeat a running count. The table keeps, per
// (viewer, gift, group id), the highest count seen and when the streak was last seen on the
// monotonic clock, so that each message yields only the units that are new. A streak ends when a
// message marks its end or when it stays quiet for more than 30 s; either way its end is reported
// exactly once: through the ending message's step, or as an end notice (the streak's last event
// with count 0 and `ended`) from `take_idle` or, when the live closes, `take_all`.
//
// Lives on: its owner's task (not thread-safe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::tiktok_decoder {

struct StreakKey {
  std::uint64_t user_id = 0;
  std::int64_t gift_id = 0;
  std::uint64_t group_id = 0;  // negatives read as 0

  friend bool operator==(const StreakKey&, const StreakKey&) = default;
};

// What one message of a streak reports.
struct StreakStep {
  std::uint32_t new_units = 0;  // 0 only on the step that ends a streak without new units
  std::uint32_t total = 0;      // the streak's units so far
  bool ended = false;
};

class StreakTable {
 public:
  static constexpr std::int64_t kIdleLimitMs = 30'000;
  static constexpr std::int32_t kMaxRepeat = 1'000'000;

  // One message of the streak `key` with its running count (clamped to 0..1 000 000) at monotonic
  // `mono_ms`. A streak quiet for more than the idle limit starts again from 0. The step carries
  // the units above the highest count seen, or, for a message that ends a streak which already
  // reported units, 0 new units with `ended`. Nothing when the message adds nothing and ends
  // nothing (a repeated count, or an end of a streak never seen with units).
  [[nodiscard]] std::optional<StreakStep> advance(const StreakKey& key, std::int32_t repeat_count, bool ends,
                                                  std::int64_t mono_ms);

  // Keeps `event` as the open streak's last event, the model of its end notice.
  void remember(const StreakKey& key, const LiveEvent& event);

  // Removes the streaks last seen more than the idle limit before `mono_ms` and returns the end
  // notices of those that had reported units, the longest quiet first.
  [[nodiscard]] std::vector<LiveEvent> take_idle(std::int64_t mono_ms);
  // Removes every streak and returns their end notices, the longest quiet first.
  [[nodiscard]] std::vector<LiveEvent> take_all();

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  void clear() noexcept { entries_.clear(); }

 private:
  struct KeyHash {
    std::size_t operator()(const StreakKey& key) const noexcept;
  };
  struct Entry {
    std::int64_t last_seen_mono_ms = 0;
    std::uint32_t highest = 0;
    std::optional<LiveEvent> last_event;
  };

  template <class Pred>
  std::vector<LiveEvent> take_if(Pred should_take);

  std::unordered_map<StreakKey, Entry, KeyHash> entries_;
};

}  // namespace qv::tiktok_decoder
