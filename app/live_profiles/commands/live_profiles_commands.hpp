// live_profiles/commands/live_profiles_commands.hpp - the UI commands of the profile list, the
// active profile and the live-profile settings.
//
// Arguments arrive decoded (the shell refuses what does not decode); each command calls one
// service operation and answers its record, keys in declared order. Lives on: any thread.
// Errors: the services' CommandErrors.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/models/active_status.hpp"
#include "live_profiles/models/lp_settings.hpp"
#include "live_profiles/services/active_service.hpp"
#include "live_profiles/services/profiles_service.hpp"
#include "live_profiles/services/sync_service.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::live_profiles {

// Defines the argument records of the profile commands, their JSON shapes and the result type the
// commands share. A record is decoded through the json_shape overload for its type, then passed by
// value into its command. The command is a coroutine that yields either its answer or a
// CommandError.
struct ProfileIdArgs {
  std::string profileId;  // named as the UI sends it
};

// The type_identity parameter carries only the type, so no record has to exist to ask for its
// shape. Argument-dependent lookup finds the overload through the record's namespace, so keep the
// two together.
constexpr auto json_shape(std::type_identity<ProfileIdArgs>) {
  return json::record<ProfileIdArgs>("ProfileIdArgs", json::field("profileId", &ProfileIdArgs::profileId));
}

struct SaveArgs {
  // Held as free-form JSON: the shape says nothing about the fields inside, which are left to the
  // service.
  json::Value profile;
  // Without an id the save creates a new profile, as the file import does.
  std::optional<std::string> profileId;
};

// The key texts and the member pointers are independent, so renaming a member does not change what
// the UI has to send.
constexpr auto json_shape(std::type_identity<SaveArgs>) {
  return json::record<SaveArgs>("SaveArgs", json::field("profile", &SaveArgs::profile),
                                json::field("profileId", &SaveArgs::profileId));
}

struct SetActiveArgs {
  // Empty is a legal value and reaches the service as nullopt.
  std::optional<std::string> profileId;
};

constexpr auto json_shape(std::type_identity<SetActiveArgs>) {
  return json::record<SetActiveArgs>("SetActiveArgs", json::field("profileId", &SetActiveArgs::profileId));
}

struct SetLiveGameArgs {
  // Optional for the same reason: the service is told explicitly that there is no game.
  std::optional<std::string> gameId;
};

constexpr auto json_shape(std::type_identity<SetLiveGameArgs>) {
  return json::record<SetLiveGameArgs>("SetLiveGameArgs", json::field("gameId", &SetLiveGameArgs::gameId));
}

struct SettingsSetArgs {
  // The input type differs from the LpSettings the command answers, so the two can accept and
  // report different fields.
  LpSettingsInput settings;
};

constexpr auto json_shape(std::type_identity<SettingsSetArgs>) {
  return json::record<SettingsSetArgs>("SettingsSetArgs", json::field("settings", &SettingsSetArgs::settings));
}

// Awaiting a command gives an expected, which must be tested before its value is used. An Asio
// awaitable is lazy: a command whose result is dropped never starts, which is why the declarations
// are nodiscard.
template <class T>
using CommandResult = boost::asio::awaitable<std::expected<T, platform::CommandError>>;

// Listing and loading take the service as const; the commands that change profiles need it
// mutable.
[[nodiscard]] CommandResult<std::vector<ProfileSummary>> live_profiles_list(const ProfilesService& service);
[[nodiscard]] CommandResult<json::OrderedValue> live_profiles_get(ProfileIdArgs args, const ProfilesService& service);
[[nodiscard]] CommandResult<json::OrderedValue> live_profiles_save(SaveArgs args, ProfilesService& service);
[[nodiscard]] CommandResult<json::Value> live_profiles_delete(ProfileIdArgs args, ProfilesService& service);
[[nodiscard]] CommandResult<json::OrderedValue> live_profiles_duplicate(ProfileIdArgs args, ProfilesService& service);

[[nodiscard]] CommandResult<ProfileSyncStatus> live_profiles_sync_now(ProfileSync& sync);

[[nodiscard]] CommandResult<LpSettings> live_profiles_settings_get(ActiveService& active);
[[nodiscard]] CommandResult<LpSettings> live_profiles_settings_set(SettingsSetArgs args, ActiveService& active);
[[nodiscard]] CommandResult<ActiveStatus> live_profiles_active(ActiveService& active);
[[nodiscard]] CommandResult<ActiveStatus> live_profiles_set_live_game(SetLiveGameArgs args, ActiveService& active);
[[nodiscard]] CommandResult<ActiveStatus> live_profiles_set_active(SetActiveArgs args, ActiveService& active);

}  // namespace qv::app::live_profiles
