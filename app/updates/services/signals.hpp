// updates/services/signals.hpp - release hints from the cloud turned into at most one check.
//
// The control channel hands every release hint (an "agent.update_available" push, or the latest
// version a hello or summary acknowledgement carries) to `ReleaseSignalListener`, which starts
// one `handle_signal` task for it and returns at once. The task remembers the hint for the
// scheduler (its version, absent when none or unparsable, and when it came) and asks
// `decide_signal`: nothing; one fetch scheduled after a random delay of up to 10 min (at most one
// pending, "update.fetch_scheduled" {delay_ms}); an automatic check now; or the manual check. A
// resumable confirmed version is logged "update.resume_scheduled" {version, source} once per
// version. When the delay ends the fetch leaves its slot and runs `run_auto_check`, which gives up
// when `busy` is held; `check_now` cancels a fetch still waiting.
//
// Lives on: one task per signal; the listener on the control channel's dispatch task. The listener
// holds the service weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/control_channel/dispatcher.hpp"
#include "qv/updates_core/schedule.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::updates {

class ReleaseSignalListener final : public control_channel::ReleaseSink {
 public:
  explicit ReleaseSignalListener(std::weak_ptr<UpdateService> service) : service_(std::move(service)) {}
  void on_release_signal(const control_channel::ReleaseSignal& signal) override;

 private:
  std::weak_ptr<UpdateService> service_;
};

[[nodiscard]] boost::asio::awaitable<void> handle_signal(std::shared_ptr<UpdateService> service,
                                                         std::optional<std::string> version,
                                                         updates_core::SignalSource source);
[[nodiscard]] boost::asio::awaitable<updates_core::SignalDecision> decide_signal(
    std::shared_ptr<UpdateService> service, std::optional<updates_core::Version> version,
    updates_core::SignalSource source);
void schedule_fetch(const std::shared_ptr<UpdateService>& service);
[[nodiscard]] boost::asio::awaitable<void> run_scheduled_fetch(std::shared_ptr<UpdateService> service,
                                                               std::int64_t delay_ms, std::uint64_t fetch_id);
[[nodiscard]] boost::asio::awaitable<void> run_auto_check(std::shared_ptr<UpdateService> service);

}  // namespace qv::app::updates
