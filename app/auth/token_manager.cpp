// auth/token_manager.cpp - renewal, establish and clear of the session, under the token lock.
#include "auth/token_manager.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>

#include "auth/auth_api.hpp"
#include "auth/instant.hpp"
#include "auth/session_claims.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::auth {

namespace {

constexpr log::Target kLog{"auth"};

using platform::AuthError;
using problems::ProblemKind;

// Only a 401 with one of these codes wipes the session. Any other refusal leaves the tokens in
// place and reaches the caller as an ordinary Api error.
constexpr std::array<std::string_view, 3> kSessionEndingCodes = {"AUTH_REFRESH_REUSED", "AUTH_TOKEN_INVALID",
                                                                 "AUTH_TOKEN_EXPIRED"};

// Establishing and clearing replace this struct as a whole, so no field of an earlier session
// survives into the next one.
struct TokenState {
  struct Upgrade {
    Instant at;
    platform::http::ApiError error;
  };

  // Set by a 426 answer and checked before the next refresh is sent. A successful establish or a
  // clear empties it before its time runs out.
  std::optional<Upgrade> upgrade_required;
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::int64_t access_valid_ms = 0;  // validity of the access token from `established`
  Instant established{};             // zero after a clear
};

AuthError local(std::string message) { return AuthError{AuthError::Local{std::move(message)}}; }

// Both the status and the code must match. An error without an API answer gives a null pointer
// here and so never ends the session.
bool ends_session(const platform::http::ApiError& error) {
  const auto* answer = error.api();
  if (answer == nullptr || answer->status != 401) return false;
  for (std::string_view code : kSessionEndingCodes) {
    if (answer->code == code) return true;
  }
  return false;
}

// Milliseconds of validity left at `now`; 0 for a missing token or a negative age.
std::int64_t remaining_ms(const TokenState& state, const Instant& now) {
  if (!state.access_token) return 0;
  const std::int64_t age = elapsed_ms(state.established, now);
  // A negative age means the clock readings can't be relied on; answering 0 makes the callers
  // renew.
  if (age < 0) return 0;
  // May be negative once the token has expired, which the callers' "greater than margin" tests
  // handle. With 900000 ms of validity and an age of 880000, 20000 remain, below the 30000 margin,
  // so access_token renews.
  return state.access_valid_ms - age;
}

// The cap is applied before the multiplication, so the product fits in 64 signed bits even for the
// largest count a server could send.
std::int64_t seconds_to_ms(std::uint64_t seconds) {
  constexpr auto kMaxSeconds = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1000);
  return static_cast<std::int64_t>(std::min(seconds, kMaxSeconds)) * 1000;
}

}  // namespace

// State shared by every copy of the manager. Two locks split the work: token_lock covers whole
// operations, awaits included, while publish_mutex covers only the short publishing step.
struct TokenManager::Core {
  // A new manager publishes a logged-out state and reads neither the credential store nor the
  // session row. A stored token is first looked up by refresh_session or an explicit
  // read_stored_token.
  explicit Core(TokenManagerParts parts)
      : runtime(parts.runtime),
        clock(parts.clock),
        api(std::move(parts.api)),
        repository(std::move(parts.database)),
        credentials(std::move(parts.credentials)),
        problems(std::move(parts.problems)),
        events(std::move(parts.events)),
        published(async::watch<SessionState>(SessionState::logged_out()).first) {}

  async::Runtime* runtime;
  async::Clock* clock;
  platform::http::ApiClient api;
  SessionRepository repository;
  std::shared_ptr<CredentialStore> credentials;
  std::shared_ptr<problems::ProblemCenter> problems;
  std::shared_ptr<platform::UiEventSink> events;

  async::Mutex token_lock;
  TokenState state;  // only under token_lock

  std::mutex publish_mutex;  // makes compare, emit and replace one step; never held across an await
  async::WatchSender<SessionState> published;
};

// The runtime and clock pointers default to null in the parts and are dereferenced later without a
// check, so both must be set.
TokenManager TokenManager::create(TokenManagerParts parts) {
  return TokenManager(std::make_shared<Core>(std::move(parts)));
}

// Waiting suspends the coroutine rather than blocking its thread. The guard moves into the
// returned TokenLock, so the lock lasts as long as that object does.
boost::asio::awaitable<TokenLock> TokenManager::lock() const {
  async::MutexGuard guard = co_await core_->token_lock.lock();
  co_return TokenLock(std::move(guard));
}

// The token is examined only after the lock is obtained. A caller that queued behind a renewal
// therefore finds the fresh token and sends no request of its own.
boost::asio::awaitable<std::expected<std::string, AuthError>> TokenManager::access_token() const {
  TokenLock held = co_await lock();
  const TokenState& state = core_->state;
  if (state.access_token && remaining_ms(state, Instant::now(*core_->clock)) > kAccessReuseMarginMs) {
    co_return *state.access_token;
  }
  auto renewed = co_await refresh_session(held);
  co_return renewed;
}

// The remaining validity is not consulted, because the cloud has already refused the token; only
// its age counts. When several requests are refused together, the first renews and those waiting
// behind it take its token.
boost::asio::awaitable<std::expected<std::string, AuthError>> TokenManager::refresh_after_expired() const {
  TokenLock held = co_await lock();
  const TokenState& state = core_->state;
  if (state.access_token && within_ms(state.established, Instant::now(*core_->clock), kRecentRenewalMs)) {
    co_return *state.access_token;
  }
  auto renewed = co_await refresh_session(held);
  co_return renewed;
}

boost::asio::awaitable<std::expected<bool, AuthError>> TokenManager::refresh_if_expiring(std::int64_t margin_s) const {
  TokenLock held = co_await lock();
  const TokenState& state = core_->state;
  // The margin is in seconds. With 60, a token with 60001 ms left is kept and one with 60000 ms is
  // renewed.
  if (state.access_token && remaining_ms(state, Instant::now(*core_->clock)) > margin_s * 1000) {
    co_return false;
  }
  auto renewed = co_await refresh_session(held);
  if (!renewed) co_return std::unexpected(std::move(renewed.error()));
  co_return true;
}

boost::asio::awaitable<std::expected<SessionState, AuthError>> TokenManager::refresh() const {
  TokenLock held = co_await lock();
  auto renewed = co_await refresh_session(held);
  if (!renewed) co_return std::unexpected(std::move(renewed.error()));
  // Read while the lock is still held, so no other renewal or clear under it can come between the
  // refresh and this answer.
  co_return session_state();
}

// Waits for a renewal in progress and then wipes its result, so a late refresh answer can't bring
// the session back after a logout.
boost::asio::awaitable<void> TokenManager::clear(std::optional<std::string> reason) const {
  TokenLock held = co_await lock();
  co_await clear_session(held, std::move(reason));
}

// Finds the refresh token, honours a remembered 426, sends the request, then clears or establishes
// the session according to the answer. It does not take the lock; the caller passes its own as
// proof.
boost::asio::awaitable<std::expected<std::string, AuthError>> TokenManager::refresh_session(
    const TokenLock& held) const {
  Core& core = *core_;
  std::string refresh_token;
  // Memory comes first; the credential store is read only when no token is held there, as after a
  // start.
  if (core.state.refresh_token) {
    refresh_token = *core.state.refresh_token;
  } else {
    auto stored = co_await read_stored_token();
    // A store that can't be read differs from an empty one: the first raises a problem and returns
    // a local error, the second means nobody is logged in.
    if (!stored) {
      core.problems->raise(ProblemKind::KeyringUnavailable);
      co_return std::unexpected(local(stored.error().display()));
    }
    if (!*stored) co_return std::unexpected(AuthError{AuthError::NotLoggedIn{}});
    refresh_token = std::move(**stored);
  }

  // Checked after the token lookup, so a missing token still answers NotLoggedIn during this
  // period.
  if (core.state.upgrade_required &&
      within_ms(core.state.upgrade_required->at, Instant::now(*core.clock), kUpgradeMemoryMs)) {
    co_return std::unexpected(AuthError{AuthError::Api{core.state.upgrade_required->error}});
  }

  kLog.info("auth.refresh.started");
  // This moves a local copy. The token in core.state stays, so a later call can try again after a
  // failed request.
  RefreshRequest body{std::move(refresh_token)};
  auto answer = co_await send_refresh(core.api, std::move(body));
  if (!answer) {
    platform::http::ApiError error = std::move(answer.error());
    if (ends_session(error)) {
      const std::string code = error.api()->code;
      const std::optional<std::string> detail = platform::cloud_reason(error.api()->details);
      kLog.warn("auth.refresh.session_ended",
                {{"code", code}, detail ? log::Field("reason", *detail) : log::Field("reason", nullptr)});
      // The cloud's detail wins when there is one: a detail "x" gives "session:x". Otherwise the
      // bare code is used, such as "AUTH_TOKEN_EXPIRED".
      std::optional<std::string> reason = detail ? "session:" + *detail : code;
      co_await clear_session(held, std::move(reason));
      core.problems->raise(ProblemKind::SessionExpired);
      co_return std::unexpected(AuthError{AuthError::SessionEnded{code}});
    }
    if (const auto* answered = error.api(); answered != nullptr && answered->status == 426) {
      // The error is copied because the return below moves it away. The tokens are untouched.
      core.state.upgrade_required = TokenState::Upgrade{Instant::now(*core.clock), error};
    }
    co_return std::unexpected(AuthError{AuthError::Api{std::move(error)}});
  }
  if (!answer->has_value()) co_return std::unexpected(local("refresh sin cuerpo"));

  // A renewal keeps the original login time from the published session; when none is published,
  // the current time is used. The state is held in a named variable because summary() is read
  // through a pointer.
  const SessionState current = session_state();
  const std::int64_t logged_in_at_ms =
      current.summary() != nullptr ? current.summary()->logged_in_at_ms : core.clock->now_ms();
  auto established = co_await establish_session(held, std::move(**answer), logged_in_at_ms, OnRowFailure::KeepTokens);
  if (!established) co_return std::unexpected(std::move(established.error()));
  if (!core.state.access_token) co_return std::unexpected(AuthError{AuthError::NotLoggedIn{}});
  co_return *core.state.access_token;
}

// Turns a session answer into a row, a stored refresh token, in-memory tokens and a published
// state. The unnamed lock parameter is only there to make callers hold the lock.
boost::asio::awaitable<std::expected<SessionState, AuthError>> TokenManager::establish_session(
    const TokenLock&, platform::cloud::SessionResponse response, std::int64_t logged_in_at_ms,
    OnRowFailure on_row_failure) const {
  Core& core = *core_;
  // Tested before anything is written, so this failure leaves the current session as it was.
  if (!response.user) co_return std::unexpected(local("respuesta de sesión sin usuario"));
  // One reading serves both the refresh expiry and the start of the access token's age. It is
  // taken before the awaits, so time spent saving counts against the token.
  const Instant now = Instant::now(*core.clock);

  SessionRecord record{
      .user_id = response.user->user_id,
      .email = response.user->email,
      .sid = session_id_of(response.access_token),
      .roles = response.user->roles,
      .must_change_password = response.must_change_password,
      .logged_in_at_ms = logged_in_at_ms,
      .refresh_expires_at_ms = now.wall_ms + seconds_to_ms(response.refresh_expires_in),
      .email_verified = response.user->email_verified,
  };

  if (on_row_failure == OnRowFailure::RollBack) {
    // A copy is handed over because the record is still needed for the published state.
    SessionRecord row = record;
    auto saved = co_await core.repository.save(std::move(row));
    if (!saved) co_return std::unexpected(local(saved.error().display()));
  }

  std::shared_ptr<CredentialStore> store = core.credentials;
  // The closure needs its own copy, since the response's token is moved into the state further
  // down. Capturing the store by shared pointer keeps it alive during the blocking call.
  const std::string new_refresh_token = response.refresh_token;
  // Callables handed to an awaited call are named first: GCC 12 mishandles temporaries there.
  auto store_token = [store, new_refresh_token] { return store->store(new_refresh_token); };
  auto stored = co_await core.runtime->run_blocking(std::move(store_token));
  if (stored) {
    core.problems->clear(ProblemKind::KeyringUnavailable);
  } else {
    // Not fatal: the session goes on with the tokens in memory. A failed removal of the old item
    // is only logged too.
    kLog.warn("auth.keyring.save_failed", {{"error", stored.error().display()}});
    core.problems->raise(ProblemKind::KeyringUnavailable);
    auto remove_stale = [store] { return store->remove(); };
    auto removed = co_await core.runtime->run_blocking(std::move(remove_stale));
    if (!removed) kLog.warn("auth.keyring.delete_failed", {{"error", removed.error().display()}});
  }

  core.state = TokenState{
      .upgrade_required = std::nullopt,
      .access_token = std::move(response.access_token),
      .refresh_token = std::move(response.refresh_token),
      .access_valid_ms = seconds_to_ms(response.expires_in),
      .established = now,
  };

  // Comes after the tokens are installed, so a failed write can't cost the session its only valid
  // refresh token.
  if (on_row_failure == OnRowFailure::KeepTokens) {
    SessionRecord row = record;
    auto saved = co_await core.repository.save(std::move(row));
    if (!saved) kLog.warn("auth.session.save_failed", {{"error", saved.error().display()}});
  }

  core.problems->clear(ProblemKind::SessionExpired);
  SessionState state = SessionState::logged_in(record.summary());
  emit_session_changed(state);
  kLog.info("auth.session.established", {{"user_id", record.user_id}});
  co_return state;
}

// Has no failure result: each deletion is attempted whatever became of the one before, and the
// logged-out state is published in the end.
boost::asio::awaitable<void> TokenManager::clear_session(const TokenLock&, std::optional<std::string> reason) const {
  Core& core = *core_;
  // Memory is wiped before the first await, so the tokens are gone from here however the two
  // deletions turn out.
  core.state = TokenState{};
  std::shared_ptr<CredentialStore> store = core.credentials;
  auto remove_token = [store] { return store->remove(); };
  auto removed = co_await core.runtime->run_blocking(std::move(remove_token));
  if (!removed) kLog.warn("auth.keyring.delete_failed", {{"error", removed.error().display()}});
  auto cleared = co_await core.repository.clear();
  if (!cleared) kLog.warn("auth.session.clear_failed", {{"error", cleared.error().display()}});
  emit_session_changed(SessionState::logged_out(std::move(reason)));
}

// During an establish or clear this still answers the earlier state, as publishing is their last
// change.
SessionState TokenManager::session_state() const { return core_->published.get(); }

async::WatchReceiver<SessionState> TokenManager::watch_session() const { return core_->published.subscribe(); }

void TokenManager::emit_session_changed(SessionState state) const {
  Core& core = *core_;
  std::lock_guard lock(core.publish_mutex);
  // An equal state ends here, without an event and without waking the receivers.
  if (core.published.get() == state) return;
  // The event is emitted before the move below empties the state.
  platform::emit_record(*core.events, kSessionChangedEvent, state);
  core.published.send(std::move(state));
}

boost::asio::awaitable<std::expected<std::optional<std::string>, platform::PlatformError>>
TokenManager::read_stored_token() const {
  std::shared_ptr<CredentialStore> store = core_->credentials;
  // The explicit return type lets the store's own result and the keyring error built from an
  // exception leave through the same type.
  auto read_token = [store]() -> std::expected<std::optional<std::string>, platform::PlatformError> {
    try {
      return store->read();
    } catch (const std::exception& failure) {
      return std::unexpected(platform::PlatformError::keyring(failure.what()));
    }
  };
  auto read = co_await core_->runtime->run_blocking(std::move(read_token));
  co_return read;
}

// The reference points into the shared core and stays valid only while some copy of the manager
// exists.
const SessionRepository& TokenManager::repository() const { return core_->repository; }

async::Clock& TokenManager::clock() const { return *core_->clock; }

}  // namespace qv::app::auth
