// auth/auth_service.cpp - restoring the session at start-up and retrying a deferred restore.
#include "auth/auth_service.hpp"

#include <limits>
#include <mutex>
#include <random>
#include <utility>

#include "auth/error_text.hpp"
#include "auth/retry_delay.hpp"
#include "auth/session_keeper.hpp"
#include "qv/log/log.hpp"

namespace qv::app::auth {

namespace {

constexpr log::Target kLog{"auth"};

using platform::AuthError;

// Publishes the row's state; false when there is no row or it cannot be read.
boost::asio::awaitable<bool> publish_stored(const TokenManager& tokens, bool log_it) {
  auto loaded = co_await tokens.repository().load();
  if (!loaded || !*loaded) co_return false;
  const SessionRecord& record = **loaded;
  tokens.emit_session_changed(SessionState::logged_in(record.summary()));
  if (log_it) kLog.info("auth.restore.cached", {{"user_id", record.user_id}});
  co_return true;
}

}  // namespace

AuthService::Spawn runtime_spawn(async::Runtime& runtime) {
  return [&runtime](boost::asio::awaitable<void> task, std::string_view name) { runtime.spawn(std::move(task), name); };
}

std::function<double()> random_fraction() {
  struct Source {
    std::mutex mutex;  // the engine is shared by copies of the function
    std::mt19937_64 engine{std::random_device{}()};
    std::uniform_real_distribution<double> uniform{0.0, 1.0};
  };
  auto source = std::make_shared<Source>();
  return [source] {
    std::lock_guard lock(source->mutex);
    return source->uniform(source->engine);
  };
}

boost::asio::awaitable<SessionState> restore_cached_session(AuthService service) {
  co_await publish_stored(service.tokens, true);
  co_return service.tokens.session_state();
}

boost::asio::awaitable<void> restore_session_task(AuthService service) {
  const TokenManager& tokens = service.tokens;
  auto stored = co_await tokens.read_stored_token();
  if (!stored) {
    kLog.warn("auth.keyring.unavailable", {{"error", stored.error().display()}});
    service.problems->raise(problems::ProblemKind::KeyringUnavailable);
    if (tokens.session_state().published()) service.spawn(restore_retry_task(service), "auth-restore-retry");
  } else if (!*stored) {
    if (tokens.session_state().published()) {
      co_await tokens.clear(kNoReason);
    } else {
      // A stale row goes, unless a login established a session while the credential store was
      // read: the check and the clear hold the token lock, so no login slips in between. Should
      // the clear fail, the next start finds the row and tries again.
      const TokenLock held = co_await tokens.lock();
      if (!tokens.session_state().published()) {
        auto cleared = co_await tokens.repository().clear();
        static_cast<void>(cleared);
      }
    }
  } else {
    auto renewed = co_await tokens.access_token();
    if (renewed) {
      kLog.info("auth.restore.succeeded");
    } else if (std::holds_alternative<AuthError::NotLoggedIn>(renewed.error().value)) {
      kLog.info("auth.restore.failed", {{"error", error_text(renewed.error())}});
      // The token went away meanwhile: a remembered session without tokens must not stay shown.
      co_await tokens.clear(kNoReason);
    } else if (std::holds_alternative<AuthError::SessionEnded>(renewed.error().value)) {
      kLog.info("auth.restore.failed", {{"error", error_text(renewed.error())}});
    } else {
      kLog.warn("auth.restore.deferred", {{"error", error_text(renewed.error())}});
      const bool remembered = co_await publish_stored(tokens, false);
      if (remembered) service.spawn(restore_retry_task(service), "auth-restore-retry");
    }
  }

  if (tokens.session_state().published()) co_await service.hooks->on_login();
  service.spawn(session_keeper_loop(service), "auth-session-keeper");
}

boost::asio::awaitable<void> restore_retry_task(AuthService service) {
  const TokenManager& tokens = service.tokens;
  std::uint32_t attempt = 1;
  for (;;) {
    co_await tokens.clock().sleep_for(retry_delay(attempt, service.fraction()));
    auto renewed = co_await tokens.access_token();
    if (renewed) co_return;
    if (std::holds_alternative<AuthError::NotLoggedIn>(renewed.error().value)) {
      co_await tokens.clear(kNoReason);
      co_return;
    }
    if (std::holds_alternative<AuthError::SessionEnded>(renewed.error().value)) co_return;
    if (!tokens.session_state().published()) co_return;
    if (attempt < std::numeric_limits<std::uint32_t>::max()) ++attempt;
  }
}

}  // namespace qv::app::auth
