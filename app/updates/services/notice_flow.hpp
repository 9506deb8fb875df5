// updates/services/notice_flow.hpp - how a found release reaches the streamer, and postponing it.
//
// `run_notice_flow` keeps the release as `pending_release`, then follows updates-core's notice
// rules: automatic checks log "update.notice" {version, decision}. While a mandatory policy
// applies it stops there: the mandatory task owns the release. `by` tells who started the flow,
// which decides whether a download may install during a live (install.hpp). `show_notice` remembers the
// announced version, sets the banner and the phase "available" and emits "updates://notice".
// `postpone` stores the pending release's version as postponed and sets the phase "postponed"
// (without a pending release it changes nothing). `live_end_watcher` republishes the state when the
// live flag changes and, once no live is on, takes up a release held for the end of the live.
//
// Lives on: the caller's task; the watcher is a task of its own for the life of the process.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qv/updates_core/release.hpp"
#include "qv/updates_core/update_state.hpp"
#include "updates/services/install.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::updates {

[[nodiscard]] boost::asio::awaitable<void> run_notice_flow(std::shared_ptr<UpdateService> service,
                                                           updates_core::ReleaseInfo release,
                                                           updates_core::CheckOrigin origin, StartedBy by);
[[nodiscard]] boost::asio::awaitable<void> show_notice(UpdateService& service, updates_core::ReleaseInfo release);
[[nodiscard]] boost::asio::awaitable<updates_core::UpdateState> postpone(UpdateService& service);
[[nodiscard]] boost::asio::awaitable<void> live_end_watcher(std::shared_ptr<UpdateService> service);

}  // namespace qv::app::updates
