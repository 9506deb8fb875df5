// updates/services/scheduler.hpp - the automatic release checks.
//
// While automatic checks are on, `run_scheduler` wakes 30 s after `start_mono_ms` (when the start-up
// started it; no jitter), then
// every 6 h plus a fresh jitter of up to 30 min after the last wake; switching the setting off
// parks it, switching it on again re-arms the same deadline (a change never brings a check
// forward). A wake that finds `busy` held is skipped. A wake within 6 h of the last server signal
// asks no one: a newer version in that signal goes through the signal decision (a fetch may be
// scheduled), otherwise the wake finishes as "nothing new". Any other wake probes the release
// manifest within 30 s: a failure or a time-out logs WARN "update.probe_failed" {error} and sets
// the phase error; 304 and a version that does not parse or is not newer finish as "nothing
// new"; a newer version runs an automatic check when the signal decision says so. The manifest's
// entity tag is kept only when no check was needed or the check got an answer, so a check that
// failed is asked again at the next wake instead of being hidden behind a 304. The wake's `busy`
// token goes to the check it starts, or back when the wake ends: only its owner ever clears it.
//
// `finish_without_update` records the check time and shows "up_to_date" unless a banner or a
// phase about a release is shown; the state is published either way.
//
// Lives on: one task for the life of the service (ends when the auto-check watch's sender goes).
#pragma once

#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "updates/services/update_service.hpp"

namespace qv::app::updates {

[[nodiscard]] boost::asio::awaitable<void> run_scheduler(std::shared_ptr<UpdateService> service,
                                                         std::int64_t start_mono_ms);
[[nodiscard]] boost::asio::awaitable<void> finish_without_update(UpdateService& service);

}  // namespace qv::app::updates
