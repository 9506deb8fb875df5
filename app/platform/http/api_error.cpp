// platform/http/api_error.cpp - reading the cloud's error envelope, and ApiError's log form.
#include "platform/http/api_error.hpp"

#include <type_traits>

#include "qv/json/strict_reader.hpp"

namespace qv::app::platform::http {
namespace {

constexpr std::string_view kUnreadableCode = "COMMON_INTERNAL";

struct EnvelopeError {
  std::string code;
  json::Value details;
  std::optional<std::uint64_t> retry_after_ms;
};
constexpr auto json_shape(std::type_identity<EnvelopeError>) {
  return json::record<EnvelopeError>("EnvelopeError", json::field("code", &EnvelopeError::code),
                                     json::field("details", &EnvelopeError::details, json::kDefault),
                                     json::field("retry_after_ms", &EnvelopeError::retry_after_ms));
}

struct Envelope {
  EnvelopeError error;
};
constexpr auto json_shape(std::type_identity<Envelope>) {
  return json::record<Envelope>("Envelope", json::field("error", &Envelope::error));
}

}  // namespace

ApiError ApiError::from_body(std::uint16_t status, std::string_view body) {
  std::expected<Envelope, json::ReadError> envelope = json::read_text<Envelope>(body);
  if (!envelope) return {Api{status, std::string(kUnreadableCode), json::Value(nullptr), std::nullopt}};
  EnvelopeError& error = envelope->error;
  return {Api{status, std::move(error.code), std::move(error.details), error.retry_after_ms}};
}

bool ApiError::is_unauthorized_code(std::string_view code) const noexcept {
  const Api* answer = api();
  return answer != nullptr && answer->status == 401 && answer->code == code;
}

std::string ApiError::debug() const {
  if (const Network* failure = network_failure()) return "Network(" + failure->text + ")";
  const Api& answer = std::get<Api>(value);
  std::string out = "Api {status: " + std::to_string(answer.status) +
                    ", code: " + json::to_text(json::Value(answer.code)) +
                    ", details: " + json::to_text(answer.details) + ", retry_after_ms: ";
  out += answer.retry_after_ms ? std::to_string(*answer.retry_after_ms) : std::string("null");
  out += '}';
  return out;
}

}  // namespace qv::app::platform::http
