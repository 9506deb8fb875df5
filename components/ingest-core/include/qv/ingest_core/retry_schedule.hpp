// qv/ingest_core/retry_schedule.hpp - how long a failed upload waits before its next attempt.
//
// The base delay grows with the attempt that failed: 30, 60, 120, 240, 480 s, then 600 s for the
// sixth failure and every later one. A jitter j in [-1, 1] stretches it by (1 + 0.2 j), so the wait
// lies between 0.8 and 1.2 times the base and many agents do not retry in step. This schedule is
// the upload's own, not the 1-to-30-second backoff used elsewhere.
//
//   const auto wait = qv::ingest_core::upload_retry_delay(batch.attempts + 1, qv::ingest_core::jitter_unit());
//
// Lives on: any thread (stateless).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace qv::ingest_core {

inline constexpr std::array<std::uint32_t, 6> kUploadRetryBaseSeconds{30, 60, 120, 240, 480, 600};
inline constexpr double kUploadJitterSpread = 0.2;

// "Try again later": the code stored as the batch's last error, and the wait.
struct UploadRetry {
  std::string code;
  std::chrono::nanoseconds delay{};

  friend bool operator==(const UploadRetry&, const UploadRetry&) = default;
};

// `attempt` is the 1-based number of the attempt that just failed (0 counts as 1). `jitter` is
// clamped into [-1, 1]; a NaN counts as 0.
[[nodiscard]] std::chrono::nanoseconds upload_retry_delay(std::uint32_t attempt, double jitter) noexcept;

// Six random bytes read as a big-endian 48-bit n, mapped to n / (2^48 - 1) * 2 - 1.
[[nodiscard]] double jitter_from_bytes(std::span<const std::uint8_t, 6> bytes) noexcept;

// A fresh value in [-1, 1] from the first six bytes of a random version-4 UUID, which come from
// the system's cryptographic random source (a failing source ends the process, see text/ids.hpp).
[[nodiscard]] double jitter_unit();

// The outcome of an attempt that got no answer: code "NETWORK" and `upload_retry_delay`.
[[nodiscard]] UploadRetry network_retry(std::uint32_t attempt, double jitter);

}  // namespace qv::ingest_core
