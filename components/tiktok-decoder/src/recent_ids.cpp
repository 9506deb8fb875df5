// qv/tiktok_decoder/recent_ids.cpp - ring plus fixed open-addressing set.
#include "qv/tiktok_decoder/recent_ids.hpp"

#include <algorithm>

namespace qv::tiktok_decoder {
namespace {

constexpr std::size_t kMask = RecentIds::kSlots - 1;

// A 64-bit finaliser, so that ids that differ only in high bits still spread over the slots.
std::size_t home_slot(std::uint64_t id) noexcept {
  id ^= id >> 33;
  id *= 0xff51afd7ed558ccdULL;
  id ^= id >> 33;
  id *= 0xc4ceb9fe1a85ec53ULL;
  id ^= id >> 33;
  return static_cast<std::size_t>(id) & kMask;
}

}  // namespace

RecentIds::RecentIds() : ring_(kWindow, 0), slots_(kSlots, 0) {}

std::size_t RecentIds::find_slot(std::uint64_t id) const noexcept {
  std::size_t slot = home_slot(id);
  while (slots_[slot] != 0 && slots_[slot] != id) slot = (slot + 1) & kMask;
  return slot;
}

void RecentIds::erase(std::uint64_t id) noexcept {
  std::size_t hole = find_slot(id);
  if (slots_[hole] == 0) return;
  slots_[hole] = 0;
  // Pull back every later entry of the probe run that may not stay behind the hole.
  for (std::size_t next = (hole + 1) & kMask; slots_[next] != 0; next = (next + 1) & kMask) {
    const std::size_t home = home_slot(slots_[next]);
    // The entry may move into the hole when its home is not in the cyclic range (hole, next].
    const bool home_in_range = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (!home_in_range) {
      slots_[hole] = slots_[next];
      slots_[next] = 0;
      hole = next;
    }
  }
}

bool RecentIds::check_and_record(std::uint64_t id) noexcept {
  if (id == 0) return false;
  const std::size_t slot = find_slot(id);
  if (slots_[slot] == id) return true;
  if (count_ == kWindow) {
    erase(ring_[head_]);
    ring_[head_] = id;
    head_ = (head_ + 1) % kWindow;
    slots_[find_slot(id)] = id;  // the erase may have moved entries, so probe again
    return false;
  }
  slots_[slot] = id;
  ring_[(head_ + count_) % kWindow] = id;
  ++count_;
  return false;
}

void RecentIds::clear() noexcept {
  std::fill(slots_.begin(), slots_.end(), 0);
  head_ = 0;
  count_ = 0;
}

}  // namespace qv::tiktok_decoder
