// preferences/preferences_account.hpp - the cloud account's copy of the preferences.
//
// Reads and writes "/v1/account/preferences" through the account's authenticated requests and
// keeps the last copy this process has seen (empty at start, never stored on disk). `fetch` never
// fails: a 404 is logged "preferences.remote_unavailable" (info), any other failure
// "preferences.remote_failed" (warn). `push` writes the stored preferences to the account of the
// signed-in user and reports every failure of that write, 404 included: a change the UI was told
// about is either in the cloud or reported as not there.
//
// Lives on: any thread. The cache's mutex is held only to copy or replace it, never across a
// cloud call.
// Errors: CommandError (converted from the AuthError of the request).
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"
#include "platform/http/api_client.hpp"
#include "preferences/account_port.hpp"
#include "preferences/preferences.hpp"

namespace qv::app::preferences {

inline constexpr std::string_view kAccountPreferencesPath = "/v1/account/preferences";

class PreferencesAccount {
 public:
  PreferencesAccount(platform::http::ApiClient api, std::shared_ptr<AccountPort> account);
  PreferencesAccount(const PreferencesAccount&) = delete;
  PreferencesAccount& operator=(const PreferencesAccount&) = delete;

  [[nodiscard]] std::optional<RemotePreferences> cached() const;
  void clear_cache();

  // The account's copy (also kept as the cache), or nullopt when it could not be read or came
  // without a body (the cache is then left as it was).
  [[nodiscard]] boost::asio::awaitable<std::optional<RemotePreferences>> fetch();

  // Refreshes the cache, then sends {"language", "theme"} of `stored`; nothing is sent while
  // nobody is signed in. The answer's record becomes the cache; an answer without a body caches
  // the sent values with `is_default` of the copy known before (false without one).
  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::CommandError>> push(Preferences stored);

  // The account's copy for the UI; an answer without a body is "COMMON_INTERNAL".
  [[nodiscard]] boost::asio::awaitable<std::expected<RemotePreferences, platform::CommandError>> read_for_ui();

 private:
  [[nodiscard]] boost::asio::awaitable<PreferencesAnswer> get();
  void replace_cache(RemotePreferences copy);

  platform::http::ApiClient api_;
  std::shared_ptr<AccountPort> account_;
  mutable std::mutex cache_mutex_;  // guards cache_ for one copy or one replacement
  std::optional<RemotePreferences> cache_;
};

}  // namespace qv::app::preferences
