// preferences/preferences_service.cpp - the effective preferences, the set commands and the session hooks.
#include "preferences/preferences_service.hpp"

#include <utility>

#include "platform/errors/conversions.hpp"
#include "platform/ui_language.hpp"
#include "qv/i18n/translate.hpp"

namespace qv::app::preferences {

namespace {

// Works out the effective preferences from storage and carries a change through storage, the UI
// event and the cloud. Both set commands and both session hooks recompute through get() after
// storing, so what they announce is what storage now yields, not what was passed in. save() and
// write_setting() are the two ways to local storage: one for the user's row, one for the device
// settings. Errors stay PlatformError inside and become CommandError only in the set commands.
platform::CommandError validation_failed() { return platform::CommandError::from_code("COMMON_VALIDATION_FAILED"); }

}  // namespace

void set_ui_language(std::string_view code) {
  if (!i18n::is_known_language(code)) {
    return;
  }
  // The result is dropped on purpose: callers get no signal whether the language changed.
  static_cast<void>(platform::set_ui_language(code));
}

void emit_preferences_changed(platform::UiEventSink& events, const Preferences& preferences) {
  platform::emit_event(events, kPreferencesChangedEvent, preferences);
}

// `remote_` is built from the member `parts_`, because the parameter has already been moved from.
// This relies on `parts_` being declared before `remote_` in the class.
PreferencesService::PreferencesService(PreferencesParts parts)
    : parts_(std::move(parts)), remote_(parts_.api, parts_.account) {}

boost::asio::awaitable<std::expected<std::optional<std::string>, platform::PlatformError>>
PreferencesService::setting_string(std::string key) const {
  auto stored = co_await parts_.settings.get(std::move(key));
  if (!stored) {
    co_return std::unexpected(std::move(stored.error()));
  }
  // A missing setting and one holding another JSON type look the same to callers: a stored 7
  // yields nullopt, not an error.
  if (!*stored || !(*stored)->is_string()) {
    co_return std::nullopt;
  }
  co_return (*stored)->get<std::string>();
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> PreferencesService::write_setting(
    std::string key, std::string value) const {
  // Wrapping the text makes it a JSON string, the one type setting_string() accepts when reading
  // it back: it is stored as "it", quotes included.
  json::Value text(std::move(value));
  auto written = co_await parts_.settings.set(std::move(key), std::move(text));
  co_return written;
}

boost::asio::awaitable<std::expected<Preferences, platform::PlatformError>> PreferencesService::get() const {
  std::string language_key(kLanguageKey);
  auto device = co_await setting_string(std::move(language_key));
  if (!device) {
    co_return std::unexpected(std::move(device.error()));
  }
  std::optional<std::string> device_language = std::move(*device);
  // An unsupported stored code counts as unset but is left in storage. With "nl" stored,
  // `device_language` is empty and `language` becomes "es".
  if (device_language && !platform::is_supported_language(*device_language)) {
    device_language.reset();
  }

  std::optional<std::string> theme;
  if (std::optional<std::string> user = parts_.account->signed_in_user_id()) {
    auto row = co_await parts_.rows.read(std::move(*user));
    if (!row) {
      co_return std::unexpected(std::move(row.error()));
    }
    // A signed-in user without a row leaves `theme` empty and so gets the fallback; the device's
    // theme setting is not consulted. The row's language is not used either, only its theme.
    if (*row) {
      theme = std::move((*row)->theme);
    }
  } else {
    std::string theme_key(kThemeKey);
    auto setting = co_await setting_string(std::move(theme_key));
    if (!setting) {
      co_return std::unexpected(std::move(setting.error()));
    }
    theme = std::move(*setting);
  }

  Preferences effective;
  // value_or() copies here because `device_language` is still needed whole; it is moved out only
  // two lines below, so this order matters.
  effective.language = device_language.value_or(std::string(platform::kFallbackUiLanguage));
  effective.theme = theme && is_supported_theme(*theme) ? std::move(*theme) : std::string(kFallbackTheme);
  effective.device_language = std::move(device_language);
  co_return effective;
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> PreferencesService::save(
    std::string language, std::string theme, std::optional<std::int64_t> remote_synced_at_ms) const {
  std::optional<std::string> user = parts_.account->signed_in_user_id();
  // Nobody signed in is a success, which lets set_language() call this without checking the
  // session first.
  if (!user) {
    co_return std::expected<void, platform::PlatformError>{};
  }
  // A copy goes to the read, since `user` is needed again to build the row.
  std::string user_id = *user;
  auto existing = co_await parts_.rows.read(std::move(user_id));
  if (!existing) {
    co_return std::unexpected(std::move(existing.error()));
  }
  // The upsert replaces the sync time with whatever the row carries, so the old one is copied over
  // here. A stored 1'600'000'000'000 thus survives a plain language change, while a time passed by
  // the caller wins.
  if (!remote_synced_at_ms && *existing) {
    remote_synced_at_ms = (*existing)->remote_synced_at_ms;
  }
  UserPreferencesRow row{std::move(*user), std::move(language), std::move(theme), remote_synced_at_ms};
  const std::int64_t now = parts_.now_ms();
  auto written = co_await parts_.rows.write(std::move(row), now);
  co_return written;
}

boost::asio::awaitable<std::expected<Preferences, platform::CommandError>> PreferencesService::set_language(
    std::string language) {
  if (!platform::is_supported_language(language)) {
    co_return std::unexpected(validation_failed());
  }
  std::string key(kLanguageKey);
  std::string value = language;
  // The device setting has to be written before get() runs, because get() takes the language from
  // it and the row below is filled from that answer.
  auto stored = co_await write_setting(std::move(key), std::move(value));
  if (!stored) {
    co_return std::unexpected(platform::command_error_from_platform(std::move(stored.error())));
  }
  // Switched only after the setting is stored, so a failed write leaves the running UI in its old
  // language.
  set_ui_language(language);
  auto effective = co_await get();
  if (!effective) {
    co_return std::unexpected(platform::command_error_from_platform(std::move(effective.error())));
  }
  Preferences current = std::move(*effective);
  std::string row_language = current.language;
  // The row gets the effective theme: a signed-in user who had no row now gets one with "dark".
  std::string row_theme = current.theme;
  auto saved = co_await save(std::move(row_language), std::move(row_theme), std::nullopt);
  if (!saved) {
    co_return std::unexpected(platform::command_error_from_platform(std::move(saved.error())));
  }
  emit_preferences_changed(*parts_.events, current);
  // push() takes its argument by move, and `current` is still to be returned.
  Preferences sent = current;
  auto pushed = co_await remote_.push(std::move(sent));
  if (!pushed) {
    co_return std::unexpected(std::move(pushed.error()));
  }
  co_return current;
}

boost::asio::awaitable<std::expected<Preferences, platform::CommandError>> PreferencesService::set_theme(
    std::string theme) {
  if (!is_supported_theme(theme)) {
    co_return std::unexpected(validation_failed());
  }
  // Read first for its language: a row holds language and theme together, and the caller gave only
  // the theme.
  auto before = co_await get();
  if (!before) {
    co_return std::unexpected(platform::command_error_from_platform(std::move(before.error())));
  }
  std::expected<void, platform::PlatformError> stored;
  // The branch mirrors the one in get(): the theme must be stored in the place get() will read it
  // from, or the reread below would still answer the old value.
  if (parts_.account->signed_in_user_id()) {
    std::string row_language = before->language;
    std::string row_theme = theme;
    stored = co_await save(std::move(row_language), std::move(row_theme), std::nullopt);
  } else {
    std::string key(kThemeKey);
    std::string value = theme;
    stored = co_await write_setting(std::move(key), std::move(value));
  }
  if (!stored) {
    co_return std::unexpected(platform::command_error_from_platform(std::move(stored.error())));
  }
  auto effective = co_await get();
  if (!effective) {
    co_return std::unexpected(platform::command_error_from_platform(std::move(effective.error())));
  }
  Preferences current = std::move(*effective);
  emit_preferences_changed(*parts_.events, current);
  Preferences sent = current;
  auto pushed = co_await remote_.push(std::move(sent));
  if (!pushed) {
    co_return std::unexpected(std::move(pushed.error()));
  }
  co_return current;
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> PreferencesService::sync_after_login() {
  const std::optional<RemotePreferences> copy = co_await remote_.fetch();
  // fetch() answers nullopt when the cloud copy cannot be read, so a cloud failure at login means
  // "nothing to adopt" rather than an error.
  const bool adopt = copy && !copy->is_default && platform::is_supported_language(copy->language) &&
                     is_supported_theme(copy->theme);
  if (adopt) {
    std::string key(kLanguageKey);
    std::string value = copy->language;
    auto stored = co_await write_setting(std::move(key), std::move(value));
    if (!stored) {
      co_return std::unexpected(std::move(stored.error()));
    }
    set_ui_language(copy->language);
    // Passing a time to save() replaces the row's earlier sync time; this is the one place in this
    // class that sets a new one.
    const std::int64_t synced_at_ms = parts_.now_ms();
    std::string row_language = copy->language;
    std::string row_theme = copy->theme;
    auto saved = co_await save(std::move(row_language), std::move(row_theme), synced_at_ms);
    if (!saved) {
      co_return std::unexpected(std::move(saved.error()));
    }
  }
  // Runs without an adopted copy too, since signing in alone moves the theme's source from the
  // device setting to the user's row.
  auto effective = co_await get();
  if (!effective) {
    co_return std::unexpected(std::move(effective.error()));
  }
  emit_preferences_changed(*parts_.events, *effective);
  co_return std::expected<void, platform::PlatformError>{};
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> PreferencesService::reset_after_logout() {
  std::string key(kThemeKey);
  std::string dark(kFallbackTheme);
  auto stored = co_await write_setting(std::move(key), std::move(dark));
  if (!stored) {
    co_return std::unexpected(std::move(stored.error()));
  }
  remote_.clear_cache();
  // get() looks at the session again, so the theme just reset is the one announced only if the
  // user is already signed out; with a user still signed in it would come from their row.
  auto effective = co_await get();
  if (!effective) {
    co_return std::unexpected(std::move(effective.error()));
  }
  emit_preferences_changed(*parts_.events, *effective);
  co_return std::expected<void, platform::PlatformError>{};
}

}  // namespace qv::app::preferences
