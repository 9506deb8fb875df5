// main/agent_preferences_commands.cpp - the preferences commands, over the service in the managed state.
//
// The preferences service is registered by the UI-language step; a command that runs before it
// (or in a run without a preferences area) answers "COMMON_INTERNAL".
#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "preferences/commands/preferences_commands.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {

// Each handler captures the agent and looks the service up inside its own body, so a call sees the
// service registered at that time and registration can come first. The agent must outlive the
// handlers.
void Agent::register_preferences_commands() {
  using preferences::Preferences;
  using preferences::PreferencesService;
  using shell::async_command;
  using shell::async_command_with;

  // The closure only forwards the service; the command's result becomes the answer.
  table_.add_async("preferences_get", async_command([this] {
                     return with_service<Preferences>(managed_.get<PreferencesService>(),
                                                      [](PreferencesService& service) {
                                                        return preferences::preferences_get(service);
                                                      });
                   }));
  // Answers the same Preferences type as preferences_get, so a caller can handle both replies in
  // one way.
  table_.add_async("preferences_set_language",
                   async_command_with<preferences::SetLanguageArgs>([this](preferences::SetLanguageArgs args) {
                     return with_service<Preferences>(
                         managed_.get<PreferencesService>(),
                         [decoded = std::move(args)](PreferencesService& service) mutable {
                           // The move needs the mutable closure; afterwards the captured arguments
                           // are spent, so the closure serves a single call.
                           return preferences::preferences_set_language(std::move(decoded), service);
                         });
                   }));
  // Follows the same path as the language command, with its own arguments type.
  table_.add_async("preferences_set_theme",
                   async_command_with<preferences::SetThemeArgs>([this](preferences::SetThemeArgs args) {
                     return with_service<Preferences>(
                         managed_.get<PreferencesService>(),
                         [decoded = std::move(args)](PreferencesService& service) mutable {
                           return preferences::preferences_set_theme(std::move(decoded), service);
                         });
                   }));
  // Uses the same service as the others but answers RemotePreferences, so its reply is not
  // interchangeable with that of preferences_get.
  table_.add_async("account_preferences_get", async_command([this] {
                     return with_service<preferences::RemotePreferences>(
                         managed_.get<PreferencesService>(),
                         [](PreferencesService& service) { return preferences::account_preferences_get(service); });
                   }));
}

}  // namespace qv::app::main
