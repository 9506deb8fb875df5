// preferences/commands/preferences_commands.hpp - the UI commands of the preferences.
//
// `preferences_get` answers the effective preferences; the two setters answer them after the
// change; `account_preferences_get` answers the account's cloud copy {"language", "theme",
// "is_default"}. An unsupported language or theme is "COMMON_VALIDATION_FAILED", a storage
// failure "COMMON_INTERNAL", a failed cloud request its converted error.
//
// Lives on: any thread (stateless).
// Errors: CommandError.
#pragma once

#include <expected>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"
#include "preferences/preferences.hpp"
#include "preferences/preferences_service.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::preferences {

struct SetLanguageArgs {
  std::string language;
};

constexpr auto json_shape(std::type_identity<SetLanguageArgs>) {
  return json::record<SetLanguageArgs>("SetLanguageArgs", json::field("language", &SetLanguageArgs::language));
}

struct SetThemeArgs {
  std::string theme;
};

constexpr auto json_shape(std::type_identity<SetThemeArgs>) {
  return json::record<SetThemeArgs>("SetThemeArgs", json::field("theme", &SetThemeArgs::theme));
}

[[nodiscard]] boost::asio::awaitable<std::expected<Preferences, platform::CommandError>> preferences_get(
    const PreferencesService& service);

[[nodiscard]] boost::asio::awaitable<std::expected<Preferences, platform::CommandError>> preferences_set_language(
    SetLanguageArgs args, PreferencesService& service);

[[nodiscard]] boost::asio::awaitable<std::expected<Preferences, platform::CommandError>> preferences_set_theme(
    SetThemeArgs args, PreferencesService& service);

[[nodiscard]] boost::asio::awaitable<std::expected<RemotePreferences, platform::CommandError>>
account_preferences_get(PreferencesService& service);

}  // namespace qv::app::preferences
