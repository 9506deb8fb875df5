// account/commands/delete_commands.hpp - deleting the account and ending everything done for it.
//
// `account_delete` checks the current password (field "current_password"), DELETEs "/v1/account"
// with {"current_password"} and, once the cloud accepted, stops capture, ends the local session with
// the reason "account_deleted" (tokens, credential-store item and session row gone; "session:changed"
// emitted), logs "account.deleted" and runs the `on_logout` hook, as a logout does. It answers
// the session state read right after the clear: {"state":"logged_out","reason":"account_deleted"}.
// A refused deletion changes nothing local; after an accepted one nothing can fail the command.
//
// Lives on: any thread (stateless; the work runs on the calling task).
// Errors: CommandError "COMMON_VALIDATION_FAILED" (one field error), the cloud's codes, "NETWORK",
// "AUTH_TOKEN_INVALID" (no session).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "auth/session_state.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::account {

inline constexpr std::string_view kAccountDeletedReason = "account_deleted";

struct DeleteAccountArgs {
  std::string current_password;
};

constexpr auto json_shape(std::type_identity<DeleteAccountArgs>) {
  return json::record<DeleteAccountArgs>("DeleteAccountArgs",
                                         json::field("currentPassword", &DeleteAccountArgs::current_password));
}

[[nodiscard]] boost::asio::awaitable<std::expected<auth::SessionState, platform::CommandError>> account_delete(
    DeleteAccountArgs args, auth::AuthService service);

}  // namespace qv::app::account
