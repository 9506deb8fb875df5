// account/commands/email_commands.cpp - the e-mail change and the session renewal after it.
#include "account/commands/email_commands.hpp"

#include <utility>

#include "account/services/current_password.hpp"
#include "auth/authed_request.hpp"
#include "auth/error_text.hpp"
#include "auth/validation.hpp"
#include "platform/cloud/account_api.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::account {

namespace {

constexpr log::Target kLog{"email_change_service"};

using platform::AuthError;
using platform::CommandError;
namespace cloud = platform::cloud;

}  // namespace

boost::asio::awaitable<std::expected<cloud::ChangeEmailResult, CommandError>> account_change_email(
    ChangeEmailArgs args, auth::AuthService service) {
  std::string email = auth::normalize_email(args.new_email);
  if (auto checked = auth::validate_register_email(email); !checked) co_return platform::auth_failed(std::move(checked.error()));
  if (auto checked = validate_current_password(args.current_password); !checked) {
    co_return platform::auth_failed(std::move(checked.error()));
  }

  platform::http::ApiClient api = service.api;
  cloud::ChangeEmailRequest request{std::move(email), std::move(args.current_password)};
  auto change = [api, request](std::string token) { return cloud::change_email(api, std::move(token), request); };
  auto answer = co_await auth::authed_request(service.tokens, std::move(change));
  if (!answer) co_return platform::auth_failed(std::move(answer.error()));
  if (!answer->has_value()) co_return platform::auth_failed(AuthError{AuthError::Local{"cambio de email sin cuerpo"}});

  cloud::ChangeEmailResult result = std::move(**answer);
  if (result.changed) {
    auto renewed = co_await service.tokens.refresh();
    if (!renewed) kLog.warn("account.email.post_refresh_failed", {{"error", auth::error_text(renewed.error())}});
  }
  co_return result;
}

}  // namespace qv::app::account
