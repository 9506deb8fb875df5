// qv/tiktok_decoder/recent_ids.hpp - the window of recent message ids that drops repeats.
//
// Holds the last 2048 distinct non-zero ids in arrival order: a ring for the order and an
// open-addressing hash set of 4096 slots (linear probing, deletion by backward shift, so no
// tombstones build up) for the lookup. Both are allocated once, at construction: checking and
// recording an id never allocates, before or after the window has filled.
//
// Lives on: its owner's task (not thread-safe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::tiktok_decoder {

class RecentIds {
 public:
  static constexpr std::size_t kWindow = 2048;
  static constexpr std::size_t kSlots = 4096;  // a power of two, twice the window

  RecentIds();

  // True when `id` is among the last kWindow ids recorded. Otherwise records it, forgetting the
  // oldest id once the window is full, and returns false. Id 0 is never recorded nor a repeat.
  [[nodiscard]] bool check_and_record(std::uint64_t id) noexcept;

  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  void clear() noexcept;

 private:
  [[nodiscard]] std::size_t find_slot(std::uint64_t id) const noexcept;  // its slot, or an empty one
  void erase(std::uint64_t id) noexcept;

  std::vector<std::uint64_t> ring_;   // kWindow ids; the oldest at head_ once full
  std::vector<std::uint64_t> slots_;  // 0 marks an empty slot
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace qv::tiktok_decoder
