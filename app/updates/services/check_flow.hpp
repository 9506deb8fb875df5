// updates/services/check_flow.hpp - release checks and the start-up reconciliation.
//
// `check_now` (the UI's "check now") clears the postponed and rejected versions and cancels a
// scheduled signal check, then starts one manual check unless one already runs; it answers the
// state right after. `run_check` asks the
// release endpoint within 30 s (a later answer counts as a network failure): a failure sets the
// phase error; nothing newer records the check time, clears the banner and sets "up_to_date"; a
// release records the time and the confirmed version and goes to the notice flow. An automatic
// check while a download of the pending release is paused resumes it instead of asking. The check
// holds the `busy` token it is given until it ends (until the resumed download starts), and tells
// whether the release endpoint answered (nothing newer or a release; not a failure or a resume).
//
// The start-up task, in order: records the running version (logging "update.applied" after an
// upgrade), shows again the banner of an announced or postponed newer release, and deletes update
// files not newer than the running version.
//
// Lives on: the caller's task; `check_now` spawns the check as a task of its own.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qv/updates_core/release.hpp"
#include "qv/updates_core/update_state.hpp"
#include "updates/services/plugin_backend.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::updates {

// The backend's answer within the check time limit; a later one counts as a network failure.
[[nodiscard]] boost::asio::awaitable<CheckResult> bounded_check(UpdateService& service);
[[nodiscard]] boost::asio::awaitable<updates_core::UpdateState> check_now(std::shared_ptr<UpdateService> service);
[[nodiscard]] boost::asio::awaitable<bool> run_check(std::shared_ptr<UpdateService> service,
                                                     updates_core::CheckOrigin origin, BusyToken busy);
[[nodiscard]] boost::asio::awaitable<void> record_check_time(UpdateService& service);

[[nodiscard]] boost::asio::awaitable<void> record_run_version(UpdateService& service);
[[nodiscard]] boost::asio::awaitable<void> restore_banner(UpdateService& service);

}  // namespace qv::app::updates
