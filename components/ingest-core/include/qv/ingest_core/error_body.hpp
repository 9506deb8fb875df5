// qv/ingest_core/error_body.hpp - the error bodies the upload endpoint answers with.
//
//   {"error": {"code": "INGEST_SCHEMA", "details": {"reason": "schema", "path": "/gifts/3/count"}}}
//
// Unknown members are skipped at every level and a member given twice makes the body unreadable.
// A missing `code` reads as an empty text; missing or null `details`, `reason` and `path` read as
// absent.
//
// Lives on: any thread (plain values).
// Errors: qv::json::ReadError when a body cannot be read.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "qv/json/error.hpp"
#include "qv/json/shape.hpp"

namespace qv::ingest_core {

struct Details {
  std::optional<std::string> reason;
  std::optional<std::string> path;

  friend bool operator==(const Details&, const Details&) = default;
};

constexpr auto json_shape(std::type_identity<Details>) {
  return json::record<Details>("Details", json::field("reason", &Details::reason), json::field("path", &Details::path));
}

struct ErrorBody {
  std::string code;
  std::optional<Details> details;

  friend bool operator==(const ErrorBody&, const ErrorBody&) = default;
};

constexpr auto json_shape(std::type_identity<ErrorBody>) {
  return json::record<ErrorBody>("ErrorBody", json::field("code", &ErrorBody::code, json::kDefault),
                                 json::field("details", &ErrorBody::details));
}

struct Envelope {
  ErrorBody error;

  friend bool operator==(const Envelope&, const Envelope&) = default;
};

constexpr auto json_shape(std::type_identity<Envelope>) {
  return json::record<Envelope>("Envelope", json::field("error", &Envelope::error));
}

[[nodiscard]] std::expected<Envelope, json::ReadError> read_envelope(std::string_view body);

}  // namespace qv::ingest_core
