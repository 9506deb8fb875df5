// qv/voice_audio/sample_ring.cpp - the ring's producer side and skipping.
#include "qv/voice_audio/sample_ring.hpp"

#include <algorithm>
#include <cstring>

namespace qv::voice_audio {

// Carries float samples from one writing thread to one reading thread without a lock. head_ and
// tail_ are running totals that are reduced modulo the capacity only to find a slot, so their
// difference is the fill level. write alone moves head_ and skip moves tail_, each with a release
// store that the other side acquires. A capacity of 0 is raised to 1, which keeps the modulo
// valid.
SampleRing::SampleRing(std::size_t capacity)
    : storage_(std::make_unique<float[]>(std::max<std::size_t>(capacity, 1))),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

std::size_t SampleRing::write(std::span<const float> samples) {
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  const std::uint64_t tail = tail_.load(std::memory_order_acquire);
  const std::size_t room = capacity_ - static_cast<std::size_t>(head - tail);
  const std::size_t n = std::min(room, samples.size());
  if (n == 0) return 0;
  const std::size_t start = static_cast<std::size_t>(head % capacity_);
  const std::size_t first = std::min(n, capacity_ - start);
  std::memcpy(storage_.get() + start, samples.data(), first * sizeof(float));
  // Wraps to the start: with capacity 8, head 6 and 5 samples to write, 2 go to slots 6 and 7 and
  // 3 to slots 0 to 2.
  if (first < n) std::memcpy(storage_.get(), samples.data() + first, (n - first) * sizeof(float));
  head_.store(head + n, std::memory_order_release);
  return n;
}

std::size_t SampleRing::readable() const {
  return static_cast<std::size_t>(head_.load(std::memory_order_acquire) -
                                  tail_.load(std::memory_order_relaxed));
}

std::size_t SampleRing::skip(std::size_t count) {
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  const std::uint64_t head = head_.load(std::memory_order_acquire);
  const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(head - tail));
  tail_.store(tail + n, std::memory_order_release);
  return n;
}

}  // namespace qv::voice_audio
