// auth/token_manager.hpp - the session core: tokens, their renewal and the published session.
//
// The access token lives in memory only; the refresh token in memory and in the credential
// store. One asynchronous token lock serialises every renewal, establish and clear, and is held
// across the refresh request, so any number of concurrent callers share one renewal:
// - `access_token` reuses the token while it has more than 30 s left, else renews;
// - `refresh_after_expired` (after the cloud answered "AUTH_TOKEN_EXPIRED") reuses a token
//   established less than 5 s ago, else renews;
// - `refresh_if_expiring(margin)` renews when the token is missing or has at most `margin` left.
// Ages are measured as instant.hpp describes (the larger of the wall and monotonic differences; a
// negative age is expired). A refresh answered 401 "AUTH_REFRESH_REUSED", "AUTH_TOKEN_INVALID" or
// "AUTH_TOKEN_EXPIRED" ends the session locally and raises "session_expired"; a 426 answer is
// remembered for 60 s, during which refreshes fail at once with the same error.
//
// The published `SessionState` sits in a watch channel; `emit_session_changed` replaces it and
// emits "session:changed" only when the new state differs.
//
// Establishing a session has two forms. A login or a registration (`OnRowFailure::RollBack`)
// writes the session row first: if that write fails nothing local changes and the caller reports
// the failure. A renewal or a password change (`OnRowFailure::KeepTokens`) has already replaced
// the tokens in the cloud, so the new tokens are installed whatever happens to the row, whose
// failed write is only logged. When the credential store refuses the new refresh token, the stale
// item is deleted, so a restart never finds a token the cloud has already rotated away.
//
// Lives on: any thread; copies share one instance. Token state is touched only under the token
// lock; the published state under a short mutex. The runtime and clock given to `create` must
// outlive every copy. Credential-store calls run on the runtime's blocking pool.
// Errors: qv::app::platform::AuthError.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "auth/credential_store.hpp"
#include "auth/session_repository.hpp"
#include "auth/session_state.hpp"
#include "platform/cloud/session_records.hpp"
#include "platform/errors/auth_error.hpp"
#include "platform/events.hpp"
#include "platform/http/api_client.hpp"
#include "problems/problem_center.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/mutex.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/watch.hpp"
#include "qv/db/database.hpp"

namespace qv::app::auth {

inline constexpr std::string_view kSessionChangedEvent = "session:changed";
inline constexpr std::int64_t kAccessReuseMarginMs = 30'000;
inline constexpr std::int64_t kRecentRenewalMs = 4'999;
inline constexpr std::int64_t kUpgradeMemoryMs = 59'999;
// The reason of a plain logout; pass it by name (an awaited call must not get a temporary).
inline const std::optional<std::string> kNoReason;

struct TokenManagerParts {
  async::Runtime* runtime = nullptr;  // blocking pool for the credential store
  async::Clock* clock = nullptr;
  platform::http::ApiClient api;
  db::Database database;
  std::shared_ptr<CredentialStore> credentials;
  std::shared_ptr<problems::ProblemCenter> problems;
  std::shared_ptr<platform::UiEventSink> events;
};

enum class OnRowFailure : std::uint8_t { RollBack, KeepTokens };

// Proof that the token lock is held; move-only, released when it goes away.
class TokenLock {
 public:
  TokenLock(TokenLock&&) noexcept = default;
  TokenLock& operator=(TokenLock&&) noexcept = default;

 private:
  friend class TokenManager;
  explicit TokenLock(async::MutexGuard guard) : guard_(std::move(guard)) {}
  async::MutexGuard guard_;
};

class TokenManager {
 public:
  struct Core;

  [[nodiscard]] static TokenManager create(TokenManagerParts parts);

  // Taking the token lock themselves.
  [[nodiscard]] boost::asio::awaitable<std::expected<std::string, platform::AuthError>> access_token() const;
  [[nodiscard]] boost::asio::awaitable<std::expected<std::string, platform::AuthError>> refresh_after_expired() const;
  // True when a renewal took place.
  [[nodiscard]] boost::asio::awaitable<std::expected<bool, platform::AuthError>> refresh_if_expiring(
      std::int64_t margin_s) const;
  // Renews unconditionally and answers the state after it.
  [[nodiscard]] boost::asio::awaitable<std::expected<SessionState, platform::AuthError>> refresh() const;
  [[nodiscard]] boost::asio::awaitable<void> clear(std::optional<std::string> reason) const;

  // For callers that establish or clear a session themselves (login, registration, password
  // change): take the lock, call, let the lock go.
  [[nodiscard]] boost::asio::awaitable<TokenLock> lock() const;
  [[nodiscard]] boost::asio::awaitable<std::expected<SessionState, platform::AuthError>> establish_session(
      const TokenLock& held, platform::cloud::SessionResponse response, std::int64_t logged_in_at_ms,
      OnRowFailure on_row_failure) const;
  [[nodiscard]] boost::asio::awaitable<std::expected<std::string, platform::AuthError>> refresh_session(
      const TokenLock& held) const;
  [[nodiscard]] boost::asio::awaitable<void> clear_session(const TokenLock& held,
                                                           std::optional<std::string> reason) const;

  // Without the lock.
  [[nodiscard]] SessionState session_state() const;
  // A receiver that wakes on every published change.
  [[nodiscard]] async::WatchReceiver<SessionState> watch_session() const;
  void emit_session_changed(SessionState state) const;

  // The stored refresh token, read on the blocking pool; an exception there counts as a failure.
  [[nodiscard]] boost::asio::awaitable<std::expected<std::optional<std::string>, platform::PlatformError>>
  read_stored_token() const;
  [[nodiscard]] const SessionRepository& repository() const;
  [[nodiscard]] async::Clock& clock() const;

 private:
  explicit TokenManager(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  std::shared_ptr<Core> core_;
};

}  // namespace qv::app::auth
