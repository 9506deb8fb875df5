// ingest/services/upload_outcome.cpp - the answer table of the batch upload.
#include "ingest/services/upload_outcome.hpp"

#include <algorithm>
#include <type_traits>

#include "qv/ingest_core/error_body.hpp"
#include "qv/json/strict_reader.hpp"

namespace qv::app::ingest {
namespace {

// {"status": ..., "error": {"code", "details": {"reason", "path"}}}; unknown keys skipped.
struct BatchReply {
  std::optional<std::string> status;
  std::optional<ingest_core::ErrorBody> error;
};

constexpr auto json_shape(std::type_identity<BatchReply>) {
  return json::record<BatchReply>("BatchReply", json::field("status", &BatchReply::status),
                                  json::field("error", &BatchReply::error));
}

BatchReply read_reply(const std::string& body) {
  std::expected<BatchReply, json::ReadError> reply = json::read_text<BatchReply>(body);
  return reply ? std::move(*reply) : BatchReply{};
}

}  // namespace

UploadOutcome classify_reply(const std::expected<PostReply, std::string>& result, std::uint32_t attempt,
                             double jitter) {
  if (!result) return ingest_core::network_retry(attempt, jitter);
  const std::uint16_t status = result->status;
  const BatchReply reply = read_reply(result->body);
  const std::optional<std::string> error_code =
      reply.error && !reply.error->code.empty() ? std::optional<std::string>(reply.error->code) : std::nullopt;
  const std::string code = error_code.value_or("HTTP_" + std::to_string(status));
  const std::chrono::nanoseconds delay = ingest_core::upload_retry_delay(attempt, jitter);
  const std::optional<ingest_core::Details> details = reply.error ? reply.error->details : std::nullopt;

  switch (status) {
    case 202: {
      const std::string server_status = reply.status == "duplicate" ? "duplicate" : "queued";
      return Confirmed{server_status};
    }
    case 401:
      if (code == "AUTH_TOKEN_EXPIRED") return TokenExpired{};
      return PausedForSession{code};
    case 403:
      if (code == "AUTH_FORBIDDEN") return PausedForSession{code};
      return ingest_core::UploadRetry{code, delay};
    case 413:
      return Rejected{code, "too_large", std::nullopt};
    case 422:
      return Rejected{code, details && details->reason ? *details->reason : "schema", details ? details->path : std::nullopt};
    case 429: {
      const std::uint64_t asked_s = std::min(result->retry_after_s.value_or(0), kMaxRetryAfterS);
      return ingest_core::UploadRetry{error_code.value_or("RATE_LIMITED"),
                                      std::max<std::chrono::nanoseconds>(delay, std::chrono::seconds(asked_s))};
    }
    default:
      return ingest_core::UploadRetry{code, delay};
  }
}

}  // namespace qv::app::ingest
