// preferences/commands/preferences_commands.cpp - the preferences commands over the service.
#include "preferences/commands/preferences_commands.hpp"

#include <utility>

#include "platform/errors/conversions.hpp"

namespace qv::app::preferences {

// Passes each UI command on to the PreferencesService and hands back its result, keeping no state
// between calls. The service is taken by reference, so it must outlive the awaited coroutine.
boost::asio::awaitable<std::expected<Preferences, platform::CommandError>> preferences_get(
    const PreferencesService& service) {
  auto effective = co_await service.get();
  // The read fails with a platform error, which is converted here; the setters' results already
  // carry a CommandError.
  if (!effective) {
    co_return std::unexpected(platform::command_error_from_platform(std::move(effective.error())));
  }
  co_return std::move(*effective);
}

boost::asio::awaitable<std::expected<Preferences, platform::CommandError>> preferences_set_language(
    SetLanguageArgs args, PreferencesService& service) {
  auto changed = co_await service.set_language(std::move(args.language));
  co_return changed;
}

boost::asio::awaitable<std::expected<Preferences, platform::CommandError>> preferences_set_theme(
    SetThemeArgs args, PreferencesService& service) {
  auto changed = co_await service.set_theme(std::move(args.theme));
  co_return changed;
}

boost::asio::awaitable<std::expected<RemotePreferences, platform::CommandError>> account_preferences_get(
    PreferencesService& service) {
  // Asks the account's copy directly, not the effective preferences; a successful read also
  // refreshes the cached copy.
  auto copy = co_await service.account().read_for_ui();
  co_return copy;
}

}  // namespace qv::app::preferences
