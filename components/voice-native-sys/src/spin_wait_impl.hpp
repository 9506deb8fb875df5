// qv/voice_native_sys/spin_wait_impl.hpp - waiting on an atomic word: a short spin, then a sleep.
//
// Work arrives in quick succession during a synthesis, so a waiting thread first spins; past
// `spin_ns` it sleeps on the word. `sleepers` counts the sleepers of one word, so that a writer
// wakes nobody when none sleeps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qv::voice_native_sys {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Returns once `word` no longer holds `old`.
template <class T>
void wait_change(const std::atomic<T>& word, std::atomic<int>& sleepers, T old, std::int64_t spin_ns) {
  const auto start = std::chrono::steady_clock::now();
  for (unsigned i = 1;; ++i) {
    if (word.load(std::memory_order_acquire) != old) return;
    cpu_relax();
    if ((i & 255u) == 0 && (std::chrono::steady_clock::now() - start).count() > spin_ns) break;
  }
  sleepers.fetch_add(1, std::memory_order_seq_cst);
  while (word.load(std::memory_order_seq_cst) == old) word.wait(old, std::memory_order_seq_cst);
  sleepers.fetch_sub(1, std::memory_order_relaxed);
}

// Stores `value` and wakes the word's sleepers.
template <class T>
void publish(std::atomic<T>& word, std::atomic<int>& sleepers, T value) {
  word.store(value, std::memory_order_seq_cst);
  if (sleepers.load(std::memory_order_seq_cst) > 0) word.notify_all();
}

}  // namespace qv::voice_native_sys
