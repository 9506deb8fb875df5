// auth/session_state.cpp - building, naming and writing the session state.
#include "auth/session_state.hpp"

#include <utility>

namespace qv::app::auth {

namespace {

// Builds session states, names them and converts them to and from a flat JSON object. The held
// variant drives the writing side: a null summary means logged out and selects the reason key,
// otherwise the summary's fields are written. Reading goes the other way, from the state name to
// the variant. The names here serve both directions, so changing one makes JSON written with the
// old name unreadable.
constexpr std::string_view kLoggedOut = "logged_out";
constexpr std::string_view kPasswordChangeRequired = "password_change_required";
constexpr std::string_view kAuthenticated = "authenticated";

json::ReadError bad(std::string_view what) { return json::ReadError{"SessionState: " + std::string(what)}; }

// Checks that all six keys are present and have the right type before it copies a value, and
// reports the first that fails in this order. A missing key and a wrong type give the same error;
// other keys, such as "state", are not looked at.
std::expected<SessionSummary, json::ReadError> read_summary(const json::Value& object) {
  SessionSummary out;
  const auto user_id = object.find("user_id");
  const auto email = object.find("email");
  const auto roles = object.find("roles");
  const auto must_change = object.find("must_change_password");
  const auto logged_in_at = object.find("logged_in_at_ms");
  const auto verified = object.find("email_verified");
  if (user_id == object.end() || !user_id->is_string()) return std::unexpected(bad("user_id"));
  if (email == object.end() || !email->is_string()) return std::unexpected(bad("email"));
  if (roles == object.end() || !roles->is_array()) return std::unexpected(bad("roles"));
  if (must_change == object.end() || !must_change->is_boolean()) return std::unexpected(bad("must_change_password"));
  // A fractional number such as 1.5 is refused here rather than cut down by the conversion below.
  if (logged_in_at == object.end() || !logged_in_at->is_number_integer()) return std::unexpected(bad("logged_in_at_ms"));
  if (verified == object.end() || !verified->is_boolean()) return std::unexpected(bad("email_verified"));
  out.user_id = user_id->get<std::string>();
  out.email = email->get<std::string>();
  for (const json::Value& role : *roles) {
    // A role that is not a string fails the whole read, whereas the session row's roles column
    // falls back to no roles.
    if (!role.is_string()) return std::unexpected(bad("roles"));
    out.roles.push_back(role.get<std::string>());
  }
  out.must_change_password = must_change->get<bool>();
  out.logged_in_at_ms = logged_in_at->get<std::int64_t>();
  out.email_verified = verified->get<bool>();
  return out;
}

}  // namespace

SessionState SessionState::logged_out(std::optional<std::string> reason) { return {LoggedOut{std::move(reason)}}; }

SessionState SessionState::logged_in(SessionSummary summary) {
  if (summary.must_change_password) return {PasswordChangeRequired{std::move(summary)}};
  return {Authenticated{std::move(summary)}};
}

// The pointer leads into this state's own variant, so it must not be used after the state is
// destroyed or assigned.
const SessionSummary* SessionState::summary() const noexcept {
  if (const auto* required = std::get_if<PasswordChangeRequired>(&value)) return &required->summary;
  if (const auto* authenticated = std::get_if<Authenticated>(&value)) return &authenticated->summary;
  return nullptr;
}

std::string_view SessionState::state_name() const noexcept {
  if (std::holds_alternative<PasswordChangeRequired>(value)) return kPasswordChangeRequired;
  if (std::holds_alternative<Authenticated>(value)) return kAuthenticated;
  return kLoggedOut;
}

json::OrderedValue write_session_state(const SessionState& state) {
  // The ordered object keeps its keys as they are inserted, so the order of the assignments is the
  // order of the output.
  json::OrderedValue out = json::OrderedValue::object();
  out["state"] = std::string(state.state_name());
  const SessionSummary* summary = state.summary();
  if (summary == nullptr) {
    const auto& reason = std::get<SessionState::LoggedOut>(state.value).reason;
    // The key is written even without a reason, as null.
    out["reason"] = reason ? json::OrderedValue(*reason) : json::OrderedValue(nullptr);
    return out;
  }
  out["user_id"] = summary->user_id;
  out["email"] = summary->email;
  out["roles"] = summary->roles;
  out["must_change_password"] = summary->must_change_password;
  out["logged_in_at_ms"] = summary->logged_in_at_ms;
  out["email_verified"] = summary->email_verified;
  return out;
}

std::expected<SessionState, json::ReadError> read_session_state(json::NodeView view) {
  // Kept in a local because the iterators below point into it; what ends up in the result is
  // copied out.
  const json::Value object = view.to_value();
  if (!object.is_object()) return std::unexpected(bad("not an object"));
  const auto state = object.find("state");
  if (state == object.end() || !state->is_string()) return std::unexpected(bad("state"));
  const std::string name = state->get<std::string>();
  if (name == kLoggedOut) {
    const auto reason = object.find("reason");
    // A missing reason reads like null, so {"state":"logged_out"} is accepted.
    if (reason == object.end() || reason->is_null()) return SessionState::logged_out();
    if (!reason->is_string()) return std::unexpected(bad("reason"));
    return SessionState::logged_out(reason->get<std::string>());
  }
  // Other names are refused before the summary is read, which leaves "authenticated" as the only
  // one for the last return.
  if (name != kPasswordChangeRequired && name != kAuthenticated) return std::unexpected(bad("state"));
  std::expected<SessionSummary, json::ReadError> summary = read_summary(object);
  if (!summary) return std::unexpected(summary.error());
  // The variant follows the state name, not the must_change_password flag; logged_in() is the one
  // that chooses by the flag.
  if (name == kPasswordChangeRequired) return SessionState{SessionState::PasswordChangeRequired{std::move(*summary)}};
  return SessionState{SessionState::Authenticated{std::move(*summary)}};
}

}  // namespace qv::app::auth
