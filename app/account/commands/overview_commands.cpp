// account/commands/overview_commands.cpp - the current user and the flags, fetched side by side.
#include "account/commands/overview_commands.hpp"

#include <optional>
#include <tuple>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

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

bool refused_as_unverified(const AuthError& error) {
  const auto* failed = std::get_if<AuthError::Api>(&error.value);
  return failed != nullptr && failed->error.api() != nullptr && failed->error.api()->code == "AUTH_EMAIL_NOT_VERIFIED";
}

}  // namespace

boost::asio::awaitable<std::expected<AccountOverview, CommandError>> account_overview(auth::AuthService service) {
  using namespace boost::asio::experimental::awaitable_operators;
  platform::http::ApiClient api = service.api;
  auto fetch_me = [api](std::string token) { return cloud::fetch_me(api, std::move(token)); };
  auto fetch_flags = [api](std::string token) { return cloud::fetch_flags(api, std::move(token)); };
  auto me_call = auth::authed_request(service.tokens, std::move(fetch_me));
  auto flags_call = auth::authed_request(service.tokens, std::move(fetch_flags));
  auto [me_answer, flags_answer] = co_await (std::move(me_call) && std::move(flags_call));

  std::expected<cloud::MeResponse, AuthError> me = cloud::require_body(std::move(me_answer), cloud::kMePath);
  std::expected<cloud::FlagsResponse, AuthError> flags =
      cloud::require_body(std::move(flags_answer), cloud::kFlagsPath);
  std::optional<AuthError> failure;
  if (!me) {
    failure = std::move(me.error());
  } else if (!flags) {
    failure = std::move(flags.error());
  }
  if (failure) {
    if (refused_as_unverified(*failure)) service.problems->raise(problems::ProblemKind::EmailNotVerified);
    co_return std::unexpected(platform::command_error_from_auth(std::move(*failure)));
  }

  service.problems->clear(problems::ProblemKind::EmailNotVerified);
  co_return AccountOverview{
      .user_id = std::move(me->user_id),
      .email = std::move(me->email),
      .email_verified = me->email_verified,
      .roles = std::move(me->roles),
      .observer_mode = flags->enabled(cloud::flag::kObserverMode),
  };
}

}  // namespace qv::app::account
