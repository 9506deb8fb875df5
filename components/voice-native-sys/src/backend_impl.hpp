// qv/voice_native_sys/backend_impl.hpp - counters shared by a backend and its buffers.
#pragma once

#include <atomic>
#include <cstdint>

#include "qv/voice_native_sys/backend.hpp"

namespace qv::voice_native_sys {

struct BackendCounters {
  std::atomic<std::uint64_t> os_allocations{0};
  std::atomic<std::uint64_t> os_bytes{0};
  std::atomic<std::uint64_t> live_bytes{0};
};

// Alignment of every tensor placed in a buffer.
inline constexpr std::size_t kTensorAlign = 64;

[[nodiscard]] inline std::size_t align_up(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

}  // namespace qv::voice_native_sys
