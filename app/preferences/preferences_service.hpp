// preferences/preferences_service.hpp - which language and theme the UI uses, and keeping them in step.
//
// Three sources: the device settings "ui.language" (this device's language) and "ui.theme" (the
// theme while nobody is signed in), the signed-in user's row in `user_preferences`, and the
// account's copy in the cloud. The effective language is the device's when supported, else "es";
// the theme is the user's row while signed in, the device setting otherwise, "dark" when neither
// holds a supported one. The set commands store locally, announce "preferences:changed", then
// write the cloud copy; a failed cloud write fails the command and the local change stays. At
// login a cloud copy that is a real choice with a supported language and theme is adopted; at
// logout the device theme goes back to "dark" and the cached cloud copy is dropped.
//
// Lives on: any thread; one instance for the process, shared by reference. Holds no lock of its
// own apart from the cloud copy's.
// Errors: PlatformError for reads and the session hooks; CommandError for the set commands.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"
#include "platform/errors/platform_error.hpp"
#include "platform/events.hpp"
#include "platform/http/api_client.hpp"
#include "preferences/account_port.hpp"
#include "preferences/preferences.hpp"
#include "preferences/preferences_account.hpp"
#include "preferences/preferences_repository.hpp"
#include "settings/settings_repository.hpp"

namespace qv::app::preferences {

struct PreferencesParts {
  settings::SettingsRepository settings;
  PreferencesRepository rows;
  platform::http::ApiClient api;
  std::shared_ptr<AccountPort> account;
  std::shared_ptr<platform::UiEventSink> events;
  std::function<std::int64_t()> now_ms;  // wall clock, Unix milliseconds
};

// Makes `code` the process's UI language when the translation catalogue knows it; any other code
// leaves the UI language as it was.
void set_ui_language(std::string_view code);

// Emits "preferences:changed" with `preferences`.
void emit_preferences_changed(platform::UiEventSink& events, const Preferences& preferences);

class PreferencesService {
 public:
  explicit PreferencesService(PreferencesParts parts);

  [[nodiscard]] boost::asio::awaitable<std::expected<Preferences, platform::PlatformError>> get() const;

  // Writes the signed-in user's row; does nothing while nobody is signed in. Without a sync time
  // the row keeps the one it had.
  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> save(
      std::string language, std::string theme, std::optional<std::int64_t> remote_synced_at_ms) const;

  [[nodiscard]] boost::asio::awaitable<std::expected<Preferences, platform::CommandError>> set_language(
      std::string language);
  [[nodiscard]] boost::asio::awaitable<std::expected<Preferences, platform::CommandError>> set_theme(
      std::string theme);

  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> sync_after_login();
  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> reset_after_logout();

  [[nodiscard]] PreferencesAccount& account() { return remote_; }

 private:
  // A setting's value when it is a JSON string.
  [[nodiscard]] boost::asio::awaitable<std::expected<std::optional<std::string>, platform::PlatformError>>
  setting_string(std::string key) const;
  [[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> write_setting(
      std::string key, std::string value) const;

  PreferencesParts parts_;
  PreferencesAccount remote_;
};

}  // namespace qv::app::preferences
