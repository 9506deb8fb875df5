// account/commands/delete_commands.cpp - the cloud deletion, then the local clean-up of a logout.
#include "account/commands/delete_commands.hpp"

#include <optional>
#include <utility>

#include "account/services/current_password.hpp"
#include "auth/authed_request.hpp"
#include "platform/cloud/account_api.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::account {

namespace {

constexpr log::Target kLog{"deletion_service"};

using platform::AuthError;
using platform::CommandError;
namespace cloud = platform::cloud;

}  // namespace

boost::asio::awaitable<std::expected<auth::SessionState, CommandError>> account_delete(DeleteAccountArgs args,
                                                                                      auth::AuthService service) {
  if (auto checked = validate_current_password(args.current_password); !checked) {
    co_return platform::auth_failed(std::move(checked.error()));
  }

  platform::http::ApiClient api = service.api;
  cloud::DeleteAccountRequest request{std::move(args.current_password)};
  auto remove = [api, request](std::string token) { return cloud::delete_account(api, std::move(token), request); };
  auto answer = co_await auth::authed_request(service.tokens, std::move(remove));
  if (!answer) co_return platform::auth_failed(std::move(answer.error()));

  // The capture runs for the signed-in user: it stops before the session ends, as on a logout.
  co_await service.hooks->stop_capture();
  const std::optional<std::string> reason{std::string(kAccountDeletedReason)};
  co_await service.tokens.clear(reason);
  kLog.info("account.deleted");
  auth::SessionState state = service.tokens.session_state();

  co_await service.hooks->on_logout();
  co_return state;
}

}  // namespace qv::app::account
