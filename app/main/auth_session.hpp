// main/auth_session.hpp - the session area over the auth service: restore, renewal, refresh.
//
// `restore_cached_session` builds the token manager (refresh token in the desktop's Secret
// Service) and the auth service over the application state, registers the service in the
// managed state for the auth commands, and publishes the remembered session; the restore task
// then checks it against the cloud. The session hooks come from `make_hooks`. An account link's
// refresh is the account area's (`account::run_account_refresh`); before the restore the area
// counts as signed out and such a refresh does nothing.
//
// Lives on: the shell's main thread (start-up); `account_refresh` on any task once the service is
// registered.
#pragma once

#include <functional>
#include <memory>

#include "auth/auth_service.hpp"
#include "main/later_areas.hpp"

namespace qv::app::main {

class AuthSession final : public SessionArea {
 public:
  using MakeHooks = std::function<std::shared_ptr<auth::SessionHooks>(StartupScope& scope)>;

  explicit AuthSession(MakeHooks make_hooks) : make_hooks_(std::move(make_hooks)) {}

  boost::asio::awaitable<void> account_refresh(std::string route, account::RefreshGate& gate) override;
  boost::asio::awaitable<void> restore_cached_session(StartupScope& scope) override;
  void spawn_restore_task(StartupScope& scope) override;

 private:
  MakeHooks make_hooks_;
  std::shared_ptr<const auth::AuthService> service_;  // set once by the restore, before any command
};

}  // namespace qv::app::main
