// qv/local_api/error.cpp - codes, statuses and messages of the local API's errors.
#include "qv/local_api/error.hpp"

#include <array>

#include <fmt/format.h>

namespace qv::local_api {
namespace {

// Gives each kind of local API error its status, code and message from one table indexed by
// ErrorKind, and names the reasons behind key and listener failures. The factories pair a kind
// with the payload that error_details() later reads back for it, which is why errors are built
// through them.
struct KindText {
  unsigned status;
  std::string_view code;
  std::string_view message;
};

// The rows follow the order of ErrorKind's values: the kind with value 3 gets the fourth row, 404.
// A kind added or moved there needs the same change here. A row too many does not compile, but one
// too few is filled with status 0 and empty texts.
constexpr std::array<KindText, 7> kKinds = {{
    {403, "ORIGIN_FORBIDDEN", "origin authentication failed"},
    {422, "COMMON_VALIDATION_FAILED", "request validation failed"},
    {401, "LOCAL_KEY_INVALID", "local api key invalid"},
    {404, "COMMON_NOT_FOUND", "resource not found"},
    {403, "LOCAL_LIVE_START_DISABLED", "games cannot start the live"},
    {409, "LOCAL_LIVE_START_FAILED", "live start failed"},
    {500, "COMMON_INTERNAL", "internal error"},
}};

// The index is not checked, so `kind` has to be a value that has a row.
const KindText& text_of(ErrorKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view as_str(KeyInvalidReason reason) noexcept {
  // Without a default case a compiler can warn about a reason that is not handled; the return
  // after the switch serves values outside the enumeration.
  switch (reason) {
    case KeyInvalidReason::KeyMissing: return "key_missing";
    case KeyInvalidReason::KeyFormat: return "key_format";
    case KeyInvalidReason::KeyUnknown: return "key_unknown";
    case KeyInvalidReason::GameInactive: return "game_inactive";
    case KeyInvalidReason::GameNotVisible: return "game_not_visible";
    case KeyInvalidReason::UnresolvedOffline: return "unresolved_offline";
  }
  return "key_unknown";
}

// The payload stays at its default, as error_details() reads none for this kind.
LocalApiError LocalApiError::origin_forbidden() { return {ErrorKind::OriginForbidden, {}}; }
LocalApiError LocalApiError::validation(std::vector<LocalFieldError> fields) {
  return {ErrorKind::ValidationFailed, std::move(fields)};
}
LocalApiError LocalApiError::key_invalid(KeyInvalidReason reason) { return {ErrorKind::KeyInvalid, reason}; }
LocalApiError LocalApiError::not_found(json::Value details) { return {ErrorKind::NotFound, std::move(details)}; }
LocalApiError LocalApiError::live_start_disabled() { return {ErrorKind::LiveStartDisabled, {}}; }
// `reason` reaches the client word for word as the details' "reason", so it has to be a text fit
// to send.
LocalApiError LocalApiError::live_start_failed(std::string reason) {
  return {ErrorKind::LiveStartFailed, std::move(reason)};
}
LocalApiError LocalApiError::internal() { return {ErrorKind::Internal, {}}; }

unsigned LocalApiError::http_status() const noexcept { return text_of(kind_).status; }
// The view points into the constant table, so it stays valid after the error itself is gone.
std::string_view LocalApiError::code() const noexcept { return text_of(kind_).code; }
std::string_view LocalApiError::message() const noexcept { return text_of(kind_).message; }

std::string ServeError::display_text() const {
  // `port` is read only for PortInUse and `os_text` only for the other kinds, so whoever builds
  // the error fills the one that its kind needs.
  if (kind == Kind::PortInUse) return fmt::format("port in use: {}", port);
  return fmt::format("listener error: {}", os_text);
}

// Every kind but PortInUse counts as a failed listener, the same split as in display_text().
std::string_view ServeError::code() const noexcept {
  return kind == Kind::PortInUse ? "port_in_use" : "listener_failed";
}

}  // namespace qv::local_api
