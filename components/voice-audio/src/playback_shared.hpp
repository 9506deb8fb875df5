// playback_shared.hpp - the state shared by a player, its playback thread and its render callback.
//
// Every `_ns` field counts nanoseconds from `created`; kNone (all bits set) means "none". The
// counters publish with release and read with acquire; the render callback's own measurements are
// relaxed atomics (one writer, readers only need a recent value).
// Lives on: any thread (atomics only).
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::voice_audio {

inline constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// The volume as stored: clamped to [0, 1], NaN becoming 0.
[[nodiscard]] inline float clamp_volume(float volume) {
  if (std::isnan(volume) || volume <= 0.0F) return 0.0F;
  return volume >= 1.0F ? 1.0F : volume;
}

// Raises `target` to at least `value`.
inline void atomic_max(std::atomic<std::uint64_t>& target, std::uint64_t value) {
  std::uint64_t current = target.load(std::memory_order_acquire);
  while (current < value &&
         !target.compare_exchange_weak(current, value, std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
}

struct PlaybackState {
  std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
  std::atomic<std::uint64_t> generation{0};
  std::atomic<std::uint64_t> pending{0};
  std::atomic<std::uint64_t> produced{0};
  std::atomic<std::uint64_t> consumed{0};
  std::atomic<std::uint64_t> discard_until{0};
  std::atomic<std::uint64_t> latency_us{kNone};
  std::atomic<std::uint64_t> playing_since_ns{kNone};
  std::atomic<std::uint64_t> last_render_ns{kNone};
  std::atomic<std::uint64_t> last_render_frames{0};
  std::atomic<float> volume{1.0F};
  std::atomic<bool> start_pending{false};
  std::atomic<bool> reset_requested{false};

  [[nodiscard]] bool is_idle() const {
    return pending.load(std::memory_order_acquire) == 0 &&
           consumed.load(std::memory_order_acquire) >= produced.load(std::memory_order_acquire);
  }

  void interrupt() {
    generation.fetch_add(1, std::memory_order_acq_rel);
    atomic_max(discard_until, produced.load(std::memory_order_acquire));
    start_pending.store(false, std::memory_order_release);
    playing_since_ns.store(kNone, std::memory_order_relaxed);
    reset_requested.store(true, std::memory_order_release);
  }
};

}  // namespace qv::voice_audio
