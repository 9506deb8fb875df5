// auth/session_state.hpp - the published state of the user's session and its JSON form.
//
// `LoggedOut` carries an optional reason ("session:<detail>" or a cloud code after the cloud ended
// the session); the two logged-in variants carry the `SessionSummary`. The JSON form is one
// object: "state" ("logged_out", "password_change_required", "authenticated") first, then either
// "reason" (string or null) or the six summary keys at top level:
//   {"state":"authenticated","user_id":"u1","email":"a@b.co","roles":["streamer"],
//    "must_change_password":false,"logged_in_at_ms":1700000000000,"email_verified":true}
// Two states are equal when their variant and every carried field are.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "qv/json/node_view.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::auth {

struct SessionSummary {
  std::string user_id;
  std::string email;
  std::vector<std::string> roles;
  bool must_change_password = false;
  std::int64_t logged_in_at_ms = 0;  // when this session began on this machine, Unix ms
  bool email_verified = true;

  friend bool operator==(const SessionSummary&, const SessionSummary&) = default;
};

struct SessionState {
  struct LoggedOut {
    std::optional<std::string> reason;
    friend bool operator==(const LoggedOut&, const LoggedOut&) = default;
  };
  struct PasswordChangeRequired {
    SessionSummary summary;
    friend bool operator==(const PasswordChangeRequired&, const PasswordChangeRequired&) = default;
  };
  struct Authenticated {
    SessionSummary summary;
    friend bool operator==(const Authenticated&, const Authenticated&) = default;
  };

  std::variant<LoggedOut, PasswordChangeRequired, Authenticated> value;

  [[nodiscard]] static SessionState logged_out(std::optional<std::string> reason = std::nullopt);
  // `PasswordChangeRequired` when the summary says the password must change, else `Authenticated`.
  [[nodiscard]] static SessionState logged_in(SessionSummary summary);

  // True for the two logged-in variants.
  [[nodiscard]] bool published() const noexcept { return summary() != nullptr; }
  [[nodiscard]] const SessionSummary* summary() const noexcept;
  // "logged_out", "password_change_required" or "authenticated".
  [[nodiscard]] std::string_view state_name() const noexcept;

  friend bool operator==(const SessionState&, const SessionState&) = default;
};

[[nodiscard]] json::OrderedValue write_session_state(const SessionState& state);
[[nodiscard]] std::expected<SessionState, json::ReadError> read_session_state(json::NodeView view);

constexpr auto json_shape(std::type_identity<SessionState>) {
  return json::custom<SessionState>(&read_session_state, &write_session_state);
}

}  // namespace qv::app::auth
