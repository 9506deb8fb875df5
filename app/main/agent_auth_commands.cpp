// main/agent_auth_commands.cpp - the session commands, over the auth service in the managed state.
//
// The auth service is registered by the session step; a command that runs before it (or in a
// run without a session area) answers "COMMON_INTERNAL".
#include "auth/commands/password_commands.hpp"
#include "auth/commands/session_commands.hpp"
#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {

// Binds the login, logout, refresh, registration and password commands to the auth service.
// Registration only stores handlers: the service is looked up in the managed state when a command
// runs, so this may be called before the session step has registered it. The asynchronous commands
// go through with_service, which deals with a missing service and otherwise runs the given
// function on it. Reading the current session is synchronous and makes that check itself. The
// handlers capture the agent by pointer, so it must outlive the command table's use of them.
void Agent::register_auth_commands() {
  using platform::CommandError;
  using auth::SessionState;
  using shell::async_command;
  using shell::async_command_with;
  using shell::sync_command;

  table_.add_async("auth_login", async_command_with<auth::LoginArgs>([this](auth::LoginArgs args) {
                     return with_service<SessionState>(
                         managed_.get<auth::AuthService>(),
                         [decoded = std::move(args)](auth::AuthService service) mutable {
                           // The lambda is not a coroutine, so its parameter and captures cannot
                           // be relied on once it has returned the awaitable. Both values are
                           // moved into the auth call for that reason, and `mutable` is what lets
                           // the captured arguments be moved instead of copied.
                           return auth::auth_login(std::move(decoded), std::move(service));
                         });
                   }));
  table_.add_async("auth_logout", async_command([this] {
                     return with_service<SessionState>(managed_.get<auth::AuthService>(), [](auth::AuthService service) {
                       return auth::auth_logout(std::move(service));
                     });
                   }));
  table_.add_async("auth_refresh_session", async_command([this] {
                     return with_service<SessionState>(managed_.get<auth::AuthService>(), [](auth::AuthService service) {
                       return auth::auth_refresh_session(std::move(service));
                     });
                   }));
  // Nothing is awaited here, so the answer is given within the call. The null check must come
  // before the dereference, since with_service is not there to make it.
  table_.add_sync("auth_session", sync_command([this]() -> std::expected<SessionState, CommandError> {
                    const auto service = managed_.get<auth::AuthService>();
                    if (!service) return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
                    return auth::auth_session(*service);
                  }));
  table_.add_async("auth_register", async_command_with<auth::RegisterArgs>([this](auth::RegisterArgs args) {
                     return with_service<SessionState>(
                         managed_.get<auth::AuthService>(),
                         [decoded = std::move(args)](auth::AuthService service) mutable {
                           return auth::auth_register(std::move(decoded), std::move(service));
                         });
                   }));
  table_.add_async("auth_change_password",
                   async_command_with<auth::ChangePasswordArgs>([this](auth::ChangePasswordArgs args) {
                     return with_service<SessionState>(
                         managed_.get<auth::AuthService>(),
                         [decoded = std::move(args)](auth::AuthService service) mutable {
                           return auth::auth_change_password(std::move(decoded), std::move(service));
                         });
                   }));
  table_.add_async("auth_forgot_password",
                   async_command_with<auth::ForgotPasswordArgs>([this](auth::ForgotPasswordArgs args) {
                     // The answer is a plain JSON value because this command does not yield a
                     // session state, unlike the other asynchronous commands here.
                     return with_service<json::Value>(
                         managed_.get<auth::AuthService>(),
                         [decoded = std::move(args)](auth::AuthService service) mutable {
                           return auth::auth_forgot_password(std::move(decoded), std::move(service));
                         });
                   }));
}

}  // namespace qv::app::main
