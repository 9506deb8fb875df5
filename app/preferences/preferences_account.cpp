// preferences/preferences_account.cpp - reading, writing and caching the account's preferences.
#include "preferences/preferences_account.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::preferences {

namespace {

// Wraps each cloud request in a function that takes an access token and gives it to the account
// port, which supplies the token and decides whether to run it again. One private read serves both
// `fetch`, which turns a failure into a log line and an empty result, and `read_for_ui`, which
// returns it as an error. `push` fetches first and then writes. Records that arrive from the cloud
// end up in one cache behind a mutex.
constexpr log::Target kLog{"preferences.account"};

// The inner `api()` can be null even when the outer error is an Api one, so it is tested before
// the status is read.
bool is_not_found(const platform::AuthError& error) {
  const auto* api = std::get_if<platform::AuthError::Api>(&error.value);
  return api != nullptr && api->error.api() != nullptr && api->error.api()->status == 404;
}

// The failure for the log.
std::string describe(const platform::AuthError& error) {
  return std::visit(
      [](const auto& failure) -> std::string {
        using T = std::decay_t<decltype(failure)>;
        if constexpr (std::is_same_v<T, platform::AuthError::NotLoggedIn>) {
          return "NotLoggedIn";
        } else if constexpr (std::is_same_v<T, platform::AuthError::SessionEnded>) {
          return "SessionEnded(" + failure.code + ")";
        } else if constexpr (std::is_same_v<T, platform::AuthError::Validation>) {
          return "Validation(" + failure.key + ")";
        } else if constexpr (std::is_same_v<T, platform::AuthError::Field>) {
          return "Field(" + failure.field + ", " + failure.rule + ")";
        } else if constexpr (std::is_same_v<T, platform::AuthError::Api>) {
          return failure.error.debug();
        } else {
          // Takes whatever the branches above did not name, so a new kind of AuthError lands here
          // and compiles only if it has a `message`.
          return "Local(" + failure.message + ")";
        }
      },
      error.value);
}

}  // namespace

PreferencesAccount::PreferencesAccount(platform::http::ApiClient api, std::shared_ptr<AccountPort> account)
    : api_(std::move(api)), account_(std::move(account)) {}

std::optional<RemotePreferences> PreferencesAccount::cached() const {
  const std::lock_guard lock(cache_mutex_);
  // The copy is made before the lock is released, so the caller never shares the cached record.
  return cache_;
}

void PreferencesAccount::clear_cache() {
  const std::lock_guard lock(cache_mutex_);
  cache_.reset();
}

void PreferencesAccount::replace_cache(RemotePreferences copy) {
  const std::lock_guard lock(cache_mutex_);
  cache_ = std::move(copy);
}

boost::asio::awaitable<PreferencesAnswer> PreferencesAccount::get() {
  // `authed` may run this twice, the second time with a refreshed token. It therefore holds its
  // own client and builds the path anew on each run; only the token differs.
  PreferencesCall call = [api = api_](std::string access_token) {
    return platform::http::get_json<RemotePreferences>(api, platform::http::Method::Get,
                                                       std::string(kAccountPreferencesPath), std::move(access_token));
  };
  PreferencesAnswer answer = co_await account_->authed(std::move(call));
  co_return answer;
}

boost::asio::awaitable<std::optional<RemotePreferences>> PreferencesAccount::fetch() {
  PreferencesAnswer answer = co_await get();
  if (!answer) {
    if (is_not_found(answer.error())) {
      kLog.info("preferences.remote_unavailable", {});
    } else {
      kLog.warn("preferences.remote_failed", {{"error", describe(answer.error())}});
    }
    co_return std::nullopt;
  }
  if (!*answer) {
    co_return std::nullopt;
  }
  // The cache gets a copy before the record is moved out; in the other order it would store
  // emptied texts.
  replace_cache(**answer);
  co_return std::move(*answer);
}

boost::asio::awaitable<std::expected<void, platform::CommandError>> PreferencesAccount::push(Preferences stored) {
  // With nobody signed in there is no account to write to, so this counts as success. If the
  // session ends after this check, `authed` fails with NotLoggedIn and the caller gets that error.
  if (!account_->signed_in_user_id()) {
    co_return std::expected<void, platform::CommandError>{};
  }
  // Taken before `fetch`, which replaces the cache when it succeeds.
  const std::optional<RemotePreferences> known = cached();
  const std::optional<RemotePreferences> fetched = co_await fetch();
  // The earlier copy wins over the one just fetched. Both are locals of this coroutine, so the
  // reference stays valid across the write below.
  const std::optional<RemotePreferences>& base = known ? known : fetched;

  RemotePreferencesWrite body{stored.language, stored.theme};
  // `body` is captured by copy because it is sent again on a repeat and read once more below, when
  // the answer has no record.
  PreferencesCall call = [api = api_, body](std::string access_token) {
    return platform::http::send_json<RemotePreferences>(api, platform::http::Method::Put,
                                                        std::string(kAccountPreferencesPath), std::move(access_token),
                                                        body);
  };
  PreferencesAnswer answer = co_await account_->authed(std::move(call));
  if (!answer) {
    if (is_not_found(answer.error())) {
      kLog.info("preferences.remote_unavailable", {});
    }
    co_return std::unexpected(platform::command_error_from_auth(std::move(answer.error())));
  }
  if (*answer) {
    replace_cache(std::move(**answer));
  } else {
    // For example, sending "fr" and "light" while the known copy has `is_default` true caches
    // {"fr", "light", true}; with no known or fetched copy the flag is false.
    replace_cache(RemotePreferences{std::move(body.language), std::move(body.theme), base && base->is_default});
  }
  co_return std::expected<void, platform::CommandError>{};
}

boost::asio::awaitable<std::expected<RemotePreferences, platform::CommandError>> PreferencesAccount::read_for_ui() {
  PreferencesAnswer answer = co_await get();
  if (!answer) {
    co_return std::unexpected(platform::command_error_from_auth(std::move(answer.error())));
  }
  // A success without a record leaves nothing to show, so it becomes a local error here, where
  // `fetch` would just answer nullopt.
  if (!*answer) {
    platform::AuthError empty{platform::AuthError::Local{"preferencias sin cuerpo"}};
    co_return std::unexpected(platform::command_error_from_auth(std::move(empty)));
  }
  replace_cache(**answer);
  co_return std::move(**answer);
}

}  // namespace qv::app::preferences
