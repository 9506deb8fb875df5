// platform/http/api_error.hpp - the failure of one cloud call.
//
// Either the cloud answered with an error (or with a success body that could not be read): `Api`
// with the HTTP status, the error code, free JSON details and an optional retry delay. Or nothing
// usable came back: `Network` with the transport's text (connection, TLS, time-out, body read).
// Error answers carry the cloud's envelope {"error": {"code", "details", "retry_after_ms"}}; a body
// that does not read as one gives "COMMON_INTERNAL" with null details and no delay.
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qv/json/value.hpp"

namespace qv::app::platform::http {

struct ApiError {
  struct Api {
    std::uint16_t status = 0;
    std::string code;
    json::Value details;  // null when absent
    std::optional<std::uint64_t> retry_after_ms;

    friend bool operator==(const Api&, const Api&) = default;
  };
  struct Network {
    std::string text;

    friend bool operator==(const Network&, const Network&) = default;
  };

  std::variant<Api, Network> value;

  // The error answer for a status and the raw body of a non-success answer.
  [[nodiscard]] static ApiError from_body(std::uint16_t status, std::string_view body);
  [[nodiscard]] static ApiError network(std::string text) { return {Network{std::move(text)}}; }

  [[nodiscard]] const Api* api() const noexcept { return std::get_if<Api>(&value); }
  [[nodiscard]] const Network* network_failure() const noexcept { return std::get_if<Network>(&value); }

  // True for an `Api` error with status 401 and exactly `code`.
  [[nodiscard]] bool is_unauthorized_code(std::string_view code) const noexcept;

  // For logs: `Network(connection refused)` or
  // `Api {status: 429, code: "RATE_LIMITED", details: null, retry_after_ms: 1500}`.
  [[nodiscard]] std::string debug() const;

  friend bool operator==(const ApiError&, const ApiError&) = default;
};

}  // namespace qv::app::platform::http
