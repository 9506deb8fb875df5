// qv/voice_native_sys/chunk_handout.cpp - taking and finishing the chunks of a run's steps.
#include "chunk_handout_impl.hpp"

#include "spin_wait_impl.hpp"

namespace qv::voice_native_sys {
namespace {

constexpr std::int64_t kStepSpinNs = 500'000;  // between nodes

}  // namespace

void ChunkHandout::reset() {
  next_.store(0, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  open_.store(0, std::memory_order_release);
}

// A compare-and-swap rather than an add: a late thread's add would count in the next step.
std::int64_t ChunkHandout::take(std::uint32_t step, std::int64_t total) {
  std::uint64_t word = next_.load(std::memory_order_acquire);
  for (;;) {
    if (word >> 32 != step) return -1;
    const auto chunk = static_cast<std::int64_t>(word & 0xffffffffu);
    if (chunk >= total) return -1;
    if (next_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire)) return chunk;
  }
}

// The step's chunks are all taken before its last one finishes, so nothing reads the counters
// between their reset and the opening of the next step.
void ChunkHandout::finish(std::uint32_t step, std::int64_t total) {
  if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 != total) return;
  done_.store(0, std::memory_order_relaxed);
  next_.store(static_cast<std::uint64_t>(step + 1) << 32, std::memory_order_release);
  publish(open_, sleepers_, step + 1);
}

void ChunkHandout::wait_done(std::uint32_t step) {
  for (std::uint32_t open = open_.load(std::memory_order_acquire); open <= step;
       open = open_.load(std::memory_order_acquire)) {
    wait_change(open_, sleepers_, open, kStepSpinNs);
  }
}

}  // namespace qv::voice_native_sys
