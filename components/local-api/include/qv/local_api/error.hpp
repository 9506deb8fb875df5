// qv/local_api/error.hpp - the local API's error kinds and the errors of binding its listener.
//
// `LocalApiError` is what every handler of the loopback API fails with; its HTTP status, stable
// code and English message are fixed per kind (see envelope.hpp for the answer built from it).
// `ServeError` is the failure of binding the listener, with the code the status reports.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qv/json/value.hpp"

namespace qv::local_api {

// One failing input of a request: the parameter, the rule it broke and the rule's parameter
// (empty when the rule has none).
struct LocalFieldError {
  std::string field;
  std::string rule;
  std::string param;
  friend bool operator==(const LocalFieldError&, const LocalFieldError&) = default;
};

// Why a game API key was refused. Values are only ever appended.
enum class KeyInvalidReason : std::uint8_t {
  KeyMissing,
  KeyFormat,
  KeyUnknown,
  GameInactive,
  GameNotVisible,
  UnresolvedOffline,
};

// "key_missing", "key_format", "key_unknown", "game_inactive", "game_not_visible", "unresolved_offline".
[[nodiscard]] std::string_view as_str(KeyInvalidReason reason) noexcept;

// Kinds in their declared order. Values are only ever appended.
enum class ErrorKind : std::uint8_t {
  OriginForbidden,
  ValidationFailed,
  KeyInvalid,
  NotFound,
  LiveStartDisabled,
  LiveStartFailed,
  Internal,
};

class LocalApiError {
 public:
  [[nodiscard]] static LocalApiError origin_forbidden();
  [[nodiscard]] static LocalApiError validation(std::vector<LocalFieldError> fields);
  [[nodiscard]] static LocalApiError key_invalid(KeyInvalidReason reason);
  // `details` is answered as given (null included).
  [[nodiscard]] static LocalApiError not_found(json::Value details);
  [[nodiscard]] static LocalApiError live_start_disabled();
  [[nodiscard]] static LocalApiError live_start_failed(std::string reason);
  [[nodiscard]] static LocalApiError internal();

  [[nodiscard]] ErrorKind kind() const noexcept { return kind_; }
  // 403, 422, 401, 404, 403, 409, 500.
  [[nodiscard]] unsigned http_status() const noexcept;
  // "ORIGIN_FORBIDDEN", "COMMON_VALIDATION_FAILED", "LOCAL_KEY_INVALID", "COMMON_NOT_FOUND",
  // "LOCAL_LIVE_START_DISABLED", "LOCAL_LIVE_START_FAILED", "COMMON_INTERNAL".
  [[nodiscard]] std::string_view code() const noexcept;
  [[nodiscard]] std::string_view message() const noexcept;

  friend bool operator==(const LocalApiError&, const LocalApiError&) = default;

 private:
  using Payload = std::variant<std::monostate, std::vector<LocalFieldError>, KeyInvalidReason, json::Value, std::string>;
  LocalApiError(ErrorKind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
  friend json::Value error_details(const LocalApiError& error);

  ErrorKind kind_;
  Payload payload_;
};

// Why the listener could not be bound.
struct ServeError {
  enum class Kind : std::uint8_t { PortInUse, ListenerFailed };
  Kind kind;
  std::uint16_t port = 0;
  std::string os_text;  // the operating system's text (ListenerFailed)

  // "port in use: 17920" or "listener error: <text>".
  [[nodiscard]] std::string display_text() const;
  // "port_in_use" or "listener_failed", as the status reports it.
  [[nodiscard]] std::string_view code() const noexcept;
};

}  // namespace qv::local_api
