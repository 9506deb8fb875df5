// auth/auth_service.hpp - the session component of the application state, and the restore.
//
// At start-up `restore_cached_session` publishes the remembered session (the `session` row) without
// reading a token or sending anything, so the UI shows who is logged in at once. The task
// `restore_session_task` then checks it against the cloud by renewing with the stored refresh
// token: renewed, the session goes on; ended by the cloud or no stored token, it is cleared; the
// cloud unreachable or the credential store unreadable, the remembered session stays and
// `restore_retry_task` keeps renewing with back-off (retry_delay.hpp) until it succeeds or the
// session ends. When a session is published afterwards the task runs the `on_login` hook; it
// always starts the session keeper (session_keeper.hpp).
//
// Lives on: any thread; an `AuthService` is copied into each task, copies share the token manager.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "auth/session_hooks.hpp"
#include "auth/session_state.hpp"
#include "auth/token_manager.hpp"
#include "platform/http/api_client.hpp"
#include "problems/problem_center.hpp"

namespace qv::app::auth {

struct AuthService {
  // Starts a task of its own; `Runtime::spawn` in the agent.
  using Spawn = std::function<void(boost::asio::awaitable<void> task, std::string_view name)>;

  TokenManager tokens;
  platform::http::ApiClient api;
  std::shared_ptr<problems::ProblemCenter> problems;
  std::shared_ptr<SessionHooks> hooks;
  Spawn spawn;
  // A uniformly random fraction in [0, 1), drawn anew for each restore retry.
  std::function<double()> fraction;
};

// The spawn and fraction of the agent: tasks on `runtime`, fractions from a random engine.
[[nodiscard]] AuthService::Spawn runtime_spawn(async::Runtime& runtime);
[[nodiscard]] std::function<double()> random_fraction();

// Publishes the stored session, if any, and answers the state after that.
[[nodiscard]] boost::asio::awaitable<SessionState> restore_cached_session(AuthService service);

[[nodiscard]] boost::asio::awaitable<void> restore_session_task(AuthService service);
[[nodiscard]] boost::asio::awaitable<void> restore_retry_task(AuthService service);

}  // namespace qv::app::auth
