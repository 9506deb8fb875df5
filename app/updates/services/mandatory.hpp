// updates/services/mandatory.hpp - the mandatory install task.
//
// While a mandatory policy exists the task installs whatever newer release the backend offers:
// it waits for a running live to end, at most the live grace after the policy first applied
// (publishing the moment it stops waiting as `live_deadline_at`), takes `busy` (trying again every
// second, ending when the policy is lifted meanwhile), checks ("checking"; a failure logs WARN
// "update.mandatory_check_failed" {error}, no release ERROR "update.mandatory_no_release" and the
// phase error {server}), downloads and installs the release (INFO "update.mandatory_installing"
// {version}), which stops a live that outlasted the grace. After a failure it waits the retry
// delay (`retry_secs` published) and tries again. "force now" ends either wait at once. The task
// ends when the policy is gone or an install went through; on ending it looks once more and goes
// on when a policy arrived meanwhile, so no policy is ever left without its task.
//
// Lives on: a task of its own; at most one exists (`mandatory_running`).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "updates/services/update_service.hpp"

namespace qv::app::updates {

// Starts the mandatory task unless one runs.
void start_mandatory(UpdateService& service);
[[nodiscard]] boost::asio::awaitable<void> run_mandatory(std::shared_ptr<UpdateService> service);

// Stores and publishes the live deadline when a policy exists and the value differs.
void set_live_deadline(UpdateService& service, std::optional<std::string> value);
// Stores the retry flag when a policy exists; publishes either way.
void set_retrying(UpdateService& service, bool retrying);

}  // namespace qv::app::updates
