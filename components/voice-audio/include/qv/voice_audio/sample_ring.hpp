// qv/voice_audio/sample_ring.hpp - a lock-free single-producer single-consumer ring of samples.
//
// The playback thread is the only producer and the render callback the only consumer. Positions
// only grow (64 bits never wrap in practice); each side sees the other's position with acquire
// ordering and publishes its own with release ordering. No call locks, allocates or waits.
// Lives on: one producer thread and one consumer thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace qv::voice_audio {

class SampleRing {
 public:
  explicit SampleRing(std::size_t capacity);

  [[nodiscard]] std::size_t capacity() const { return capacity_; }

  // Producer: copies as many samples as fit; returns how many were written.
  std::size_t write(std::span<const float> samples);

  // Consumer: samples readable now.
  [[nodiscard]] std::size_t readable() const;
  // Consumer: hands up to `count` readable samples to `sink` (one or two contiguous runs, the
  // second after a wrap) and frees them; returns how many were taken.
  template <class Sink>
  std::size_t read(std::size_t count, Sink&& sink);
  // Consumer: frees up to `count` readable samples without reading them.
  std::size_t skip(std::size_t count);

 private:
  std::unique_ptr<float[]> storage_;
  std::size_t capacity_;
  alignas(64) std::atomic<std::uint64_t> head_{0};  // next position to write (producer)
  alignas(64) std::atomic<std::uint64_t> tail_{0};  // next position to read (consumer)
};

template <class Sink>
std::size_t SampleRing::read(std::size_t count, Sink&& sink) {
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  const std::uint64_t head = head_.load(std::memory_order_acquire);
  const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(head - tail));
  if (n == 0) return 0;
  const std::size_t start = static_cast<std::size_t>(tail % capacity_);
  const std::size_t first = std::min(n, capacity_ - start);
  sink(std::span<const float>(storage_.get() + start, first));
  if (first < n) sink(std::span<const float>(storage_.get(), n - first));
  tail_.store(tail + n, std::memory_order_release);
  return n;
}

}  // namespace qv::voice_audio
