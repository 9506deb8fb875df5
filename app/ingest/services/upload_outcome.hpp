// ingest/services/upload_outcome.hpp - what one upload attempt's answer means for its batch.
//
// `classify_reply` reads the answer of "/v1/ingest/batches":
//   network error            Retry "NETWORK" with the retry schedule's delay
//   202                      Confirmed, server status "queued" or "duplicate" ("queued" for any other)
//   401 AUTH_TOKEN_EXPIRED   TokenExpired;  any other 401: PausedForSession (code)
//   403 AUTH_FORBIDDEN       PausedForSession; any other 403: Retry (code)
//   413                      Rejected (code, "too_large")
//   422                      Rejected (code, the details' reason or "schema", the details' path)
//   429                      Retry (the code or "RATE_LIMITED"), waiting at least Retry-After
//   anything else            Retry (code); a 200 too
// The code is the error body's `code` when it is not empty, else "HTTP_<status>". A Retry-After
// counts for at most one hour: the oldest pending batch holds back every newer one, so a server
// asking for longer would stall the user's whole queue.
//
// Lives on: any thread (stateless).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "ingest/services/ingest_service.hpp"
#include "qv/ingest_core/retry_schedule.hpp"

namespace qv::app::ingest {

inline constexpr std::uint64_t kMaxRetryAfterS = 3'600;

struct Confirmed {
  std::string server_status;
  friend bool operator==(const Confirmed&, const Confirmed&) = default;
};
struct TokenExpired {
  friend bool operator==(const TokenExpired&, const TokenExpired&) = default;
};
struct PausedForSession {
  std::string code;
  friend bool operator==(const PausedForSession&, const PausedForSession&) = default;
};
struct Rejected {
  std::string code;
  std::string reason;
  std::optional<std::string> path;
  friend bool operator==(const Rejected&, const Rejected&) = default;
};

using UploadOutcome = std::variant<Confirmed, ingest_core::UploadRetry, TokenExpired, PausedForSession, Rejected>;

// `attempt` is the 1-based number of this attempt; `jitter` spreads the retry delay.
[[nodiscard]] UploadOutcome classify_reply(const std::expected<PostReply, std::string>& result, std::uint32_t attempt,
                                           double jitter);

}  // namespace qv::app::ingest
