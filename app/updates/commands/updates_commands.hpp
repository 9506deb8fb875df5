// updates/commands/updates_commands.hpp - the update commands of the UI.
//
// Each answers the update state's JSON. `updates_status` reports `updated_version` once and then
// forgets it. `updates_force_now` leaves one permit for the mandatory install. `updates_set_auto_check`
// answers "COMMON_INTERNAL" when its choice could not be stored, keeping the stored value
// everywhere (settings, state, watch), so the UI never shows a choice the next start would lose.
// `updates_check_now` starts a manual check; `updates_postpone` postpones the pending release.
// `updates_install_now` starts the install of the pending release (or a check first) as a task of
// its own and answers null at once.
//
// Lives on: the command's task.
#pragma once

#include <expected>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"
#include "qv/json/json.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::updates {

using StateAnswer = boost::asio::awaitable<std::expected<json::OrderedValue, platform::CommandError>>;

struct SetAutoCheckArgs {
  bool enabled = true;
};

constexpr auto json_shape(std::type_identity<SetAutoCheckArgs>) {
  return json::record<SetAutoCheckArgs>("SetAutoCheckArgs", json::field("enabled", &SetAutoCheckArgs::enabled));
}

[[nodiscard]] StateAnswer updates_status(UpdateService& service);
[[nodiscard]] StateAnswer updates_force_now(UpdateService& service);
[[nodiscard]] StateAnswer updates_set_auto_check(SetAutoCheckArgs args, UpdateService& service);
[[nodiscard]] StateAnswer updates_check_now(UpdateService& service);
[[nodiscard]] StateAnswer updates_postpone(UpdateService& service);
[[nodiscard]] StateAnswer updates_install_now(UpdateService& service);

}  // namespace qv::app::updates
