// account/commands/verification_commands.hpp - the e-mail verification state and its resend.
//
// `account_verification_status` answers {"email","email_verified","required"}: the address and
// its state from the session the agent holds (no call for them; logged out fails at once) and
// whether the cloud requires verification (the flag "email_verification_required").
// `account_resend_verification` asks the cloud to send the verification e-mail again and answers
// its {"sent","email","expires_in"}; when nothing was sent (the address is already verified) it
// first renews the session, so that the published state carries the current verification.
//
// Lives on: any thread (stateless; the work runs on the calling task).
// Errors: CommandError from `command_error_from_auth` ("AUTH_TOKEN_INVALID" when logged out,
// "MAIL_PROVIDER_NOT_CONFIGURED", "NETWORK", "COMMON_INTERNAL" for an answer without body, ...).
#pragma once

#include <expected>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "platform/cloud/account_records.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::account {

struct VerificationStatus {
  std::string email;
  bool email_verified = false;
  bool required = false;

  friend bool operator==(const VerificationStatus&, const VerificationStatus&) = default;
};

constexpr auto json_shape(std::type_identity<VerificationStatus>) {
  return json::record<VerificationStatus>("VerificationStatus", json::field("email", &VerificationStatus::email),
                                          json::field("email_verified", &VerificationStatus::email_verified),
                                          json::field("required", &VerificationStatus::required));
}

[[nodiscard]] boost::asio::awaitable<std::expected<VerificationStatus, platform::CommandError>>
account_verification_status(auth::AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::ResendResult, platform::CommandError>>
account_resend_verification(auth::AuthService service);

}  // namespace qv::app::account
