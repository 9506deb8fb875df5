// account/commands/verification_commands.cpp - verification state from the session, resend through the cloud.
#include "account/commands/verification_commands.hpp"

#include <utility>

#include "auth/authed_request.hpp"
#include "platform/cloud/account_api.hpp"
#include "platform/cloud/call.hpp"
#include "platform/cloud/flags.hpp"
#include "platform/errors/conversions.hpp"

namespace qv::app::account {

namespace {

using platform::AuthError;
using platform::CommandError;
namespace cloud = platform::cloud;

}  // namespace

boost::asio::awaitable<std::expected<VerificationStatus, CommandError>> account_verification_status(
    auth::AuthService service) {
  const auth::SessionState state = service.tokens.session_state();
  const auth::SessionSummary* summary = state.summary();
  if (summary == nullptr) co_return platform::auth_failed(AuthError{AuthError::NotLoggedIn{}});

  platform::http::ApiClient api = service.api;
  auto fetch_flags = [api](std::string token) { return cloud::fetch_flags(api, std::move(token)); };
  auto answer = co_await auth::authed_request(service.tokens, std::move(fetch_flags));
  if (!answer) co_return platform::auth_failed(std::move(answer.error()));
  if (!answer->has_value()) co_return platform::auth_failed(AuthError{AuthError::Local{"flags sin cuerpo"}});
  co_return VerificationStatus{
      .email = summary->email,
      .email_verified = summary->email_verified,
      .required = (*answer)->enabled(cloud::flag::kEmailVerificationRequired),
  };
}

boost::asio::awaitable<std::expected<cloud::ResendResult, CommandError>> account_resend_verification(
    auth::AuthService service) {
  platform::http::ApiClient api = service.api;
  auto resend = [api](std::string token) { return cloud::resend_verification(api, std::move(token)); };
  auto answer = co_await auth::authed_request(service.tokens, std::move(resend));
  if (!answer) co_return platform::auth_failed(std::move(answer.error()));
  if (!answer->has_value()) co_return platform::auth_failed(AuthError{AuthError::Local{"reenvío sin cuerpo"}});
  cloud::ResendResult result = std::move(**answer);
  if (!result.sent) {
    auto renewed = co_await service.tokens.refresh();
    if (!renewed) co_return platform::auth_failed(std::move(renewed.error()));
  }
  co_return result;
}

}  // namespace qv::app::account
