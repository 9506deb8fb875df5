// log_throttle.hpp - at most one log line per key and window, counting the ones left out.
//
// A warning that can repeat for every event (a game's missing configuration during a like storm)
// is written the first time, then at most once per window, with the number of occurrences left
// out since the last line written.
//
// Lives on: any thread (a mutex guards the map of keys for one lookup).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qv::local_api {

class LogThrottle {
 public:
  explicit LogThrottle(std::int64_t window_ms) : window_ms_(window_ms) {}

  // The occurrences left out since the last line when this one is to be written; none when it
  // is left out.
  [[nodiscard]] std::optional<std::uint64_t> admit(const std::string& key, std::int64_t mono_ms) {
    std::lock_guard lock(mutex_);
    auto [slot, fresh] = slots_.try_emplace(key, Slot{mono_ms, 0});
    if (fresh) return 0;
    if (mono_ms - slot->second.last_ms < window_ms_) {
      ++slot->second.left_out;
      return std::nullopt;
    }
    const std::uint64_t left_out = slot->second.left_out;
    slot->second = Slot{mono_ms, 0};
    return left_out;
  }

 private:
  struct Slot {
    std::int64_t last_ms = 0;
    std::uint64_t left_out = 0;
  };
  const std::int64_t window_ms_;
  std::mutex mutex_;
  std::map<std::string, Slot> slots_;
};

}  // namespace qv::local_api
