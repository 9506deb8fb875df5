// qv/ingest_core/retry_schedule.cpp - the upload retry delays and their random spread.
#include "qv/ingest_core/retry_schedule.hpp"

#include <algorithm>
#include <cmath>

#include "qv/text/ids.hpp"

namespace qv::ingest_core {

// Looks up a base delay by attempt number and scales it by a jitter clamped to [-1, 1], which is
// built from six random bytes of a fresh UUID. Attempts 0 and 1 share the first base delay, and
// attempts past the table stay on its last one. A NaN jitter counts as 0, since std::clamp would
// let it through to the integer conversion.
std::chrono::nanoseconds upload_retry_delay(std::uint32_t attempt, double jitter) noexcept {
  const std::size_t index = std::min<std::size_t>(attempt == 0 ? 0 : attempt - 1, kUploadRetryBaseSeconds.size() - 1);
  const double j = std::isnan(jitter) ? 0.0 : std::clamp(jitter, -1.0, 1.0);
  const double seconds = static_cast<double>(kUploadRetryBaseSeconds[index]) * (1.0 + kUploadJitterSpread * j);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

// Reads the bytes as a big-endian 48-bit integer, which a double holds exactly, so all zeros give
// exactly -1 and all 0xFF exactly 1.
double jitter_from_bytes(std::span<const std::uint8_t, 6> bytes) noexcept {
  std::uint64_t n = 0;
  for (const std::uint8_t byte : bytes) n = (n << 8) | byte;
  constexpr double kMax48 = 281474976710655.0;  // 2^48 - 1
  return static_cast<double>(n) / kMax48 * 2.0 - 1.0;
}

double jitter_unit() {
  const text::Uuid uuid = text::random_uuid_v4();
  // In a version 4 UUID the fixed version bits start in the seventh byte, so the first six are
  // fully random.
  return jitter_from_bytes(std::span<const std::uint8_t, 6>(uuid.bytes().data(), 6));
}

UploadRetry network_retry(std::uint32_t attempt, double jitter) {
  return UploadRetry{"NETWORK", upload_retry_delay(attempt, jitter)};
}

}  // namespace qv::ingest_core
