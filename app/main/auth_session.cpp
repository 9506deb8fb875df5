// main/auth_session.cpp - the session area's construction of the auth service, and its restore.
#include "main/auth_session.hpp"

#include <utility>

#include "account/services/account_refresh.hpp"
#include "auth/linux/secret_service_store.hpp"

namespace qv::app::main {

boost::asio::awaitable<void> AuthSession::account_refresh(std::string route, account::RefreshGate& gate) {
  const std::shared_ptr<const auth::AuthService> service = service_;
  if (!service) co_return;
  co_await account::run_account_refresh(std::move(route), service->tokens, gate);
}

boost::asio::awaitable<void> AuthSession::restore_cached_session(StartupScope& scope) {
  const std::shared_ptr<shell::AppState> state = scope.state;
  auth::TokenManager tokens = auth::TokenManager::create({.runtime = &scope.runtime,
                                                          .clock = &scope.clock,
                                                          .api = state->api,
                                                          .database = state->db,
                                                          .credentials = std::make_shared<auth::SecretServiceStore>(),
                                                          .problems = state->problems,
                                                          .events = state->events});
  auth::AuthService::Spawn spawn = auth::runtime_spawn(scope.runtime);
  std::shared_ptr<auth::SessionHooks> hooks = make_hooks_(scope);
  auto service = std::make_shared<auth::AuthService>(auth::AuthService{
      std::move(tokens), state->api, state->problems, std::move(hooks), std::move(spawn), auth::random_fraction()});
  scope.managed.manage("AuthService", service);
  service_ = service;
  const auth::AuthService restoring = *service;
  static_cast<void>(co_await auth::restore_cached_session(restoring));
}

void AuthSession::spawn_restore_task(StartupScope& scope) {
  if (!service_) return;
  scope.runtime.spawn(auth::restore_session_task(*service_), "auth.restore");
}

}  // namespace qv::app::main
