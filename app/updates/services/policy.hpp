// updates/services/policy.hpp - the cloud's minimum version: its three roads and applying it.
//
// `apply_policy` makes a minimum above the running version mandatory: the first one creates the
// policy (WARN "update.mandatory" {current, min}), later ones change its minimum and, when they
// name one, its latest version, keeping the time it started; a minimum that is absent or not
// above the running one lifts the policy (INFO "update.mandatory_lifted"), except while an
// install runs. Every change is published; whenever a policy exists and no mandatory task runs,
// one is started. `refresh_policy` fetches the policy within the check time limit and applies it
// (a failure logs INFO "update.policy_failed" {error} and changes nothing); one fetch runs at a
// time and a refresh asked for meanwhile joins it. `run_policy_poll` refreshes at once and then
// every policy interval, skipping a round while the agent state has delivered the policy within
// the interval. The agent state's listener (`on_update_policy`, `on_state_unchanged`) and the
// API client's 426 listener (`update_required_listener`) are the other two roads: a 426 body that
// names a minimum applies it at once, any other starts a refresh and returns.
//
// Lives on: any thread; the refreshes and the poll run on the runtime.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "platform/http/connectivity_observer.hpp"
#include "qv/updates_core/version.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::updates {

void apply_policy(UpdateService& service, std::optional<updates_core::Version> min, std::optional<std::string> latest);
[[nodiscard]] boost::asio::awaitable<void> refresh_policy(std::shared_ptr<UpdateService> service);
[[nodiscard]] boost::asio::awaitable<void> run_policy_poll(std::shared_ptr<UpdateService> service);

// A new agent state's `update_policy`.
void on_update_policy(UpdateService& service, std::string_view min_supported_version,
                      std::optional<std::string> latest_version);
// The agent state answered "unchanged": it still carries the policy last applied.
void on_state_unchanged(UpdateService& service);

void on_update_required(UpdateService& service, std::optional<updates_core::Version> min);
// The API client's listener: the body of every 426 answer, for as long as the service lives.
[[nodiscard]] platform::http::UpdateRequiredListener update_required_listener(std::weak_ptr<UpdateService> service);

}  // namespace qv::app::updates
