// updates/services/scheduler.cpp - the scheduler's wakes: a recent signal, the probe, the check.
#include "updates/services/scheduler.hpp"

#include <variant>

#include "qv/log/log.hpp"
#include "updates/services/check_flow.hpp"
#include "updates/services/first_of.hpp"
#include "updates/services/signals.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::SignalDecision;
using updates_core::SignalSource;
using updates_core::UpdateFailure;
using updates_core::UpdatePhase;

enum class Wait : std::uint8_t { Due, Changed, Gone };

// Until `due_mono_ms` or the next change of the auto-check setting, whichever comes first.
boost::asio::awaitable<Wait> wait_for_wake(UpdateService& service, async::WatchReceiver<bool>& auto_check,
                                           std::optional<std::int64_t> due_mono_ms) {
  if (!due_mono_ms) {
    auto change = auto_check.changed();
    const std::optional<bool> changed = co_await std::move(change);
    co_return changed ? Wait::Changed : Wait::Gone;
  }
  auto change = auto_check.changed();
  auto due = service.clock.sleep_until(*due_mono_ms);
  auto race = first_of(std::move(change), std::move(due));
  std::variant<std::optional<bool>, std::monostate> first = co_await std::move(race);
  if (first.index() == 1) co_return Wait::Due;
  co_return std::get<0>(first) ? Wait::Changed : Wait::Gone;
}

// The probe's answer within the check time limit; a late one counts as a network failure.
boost::asio::awaitable<ProbeResult> bounded_probe(UpdateService& service, std::optional<std::string> etag) {
  auto probe = service.probe->probe(std::move(etag));
  auto limit = service.clock.sleep_for(service.timings.check_timeout_ms);
  auto race = first_of(std::move(probe), std::move(limit));
  std::variant<ProbeResult, std::monostate> first = co_await std::move(race);
  if (first.index() == 1) co_return std::unexpected(UpdateFailure::Network);
  co_return std::move(std::get<0>(first));
}

boost::asio::awaitable<void> probe_wake(std::shared_ptr<UpdateService> service, BusyToken busy) {
  const auto settings = co_await service->cell->get();
  auto probing = bounded_probe(*service, settings.latest_etag);
  ProbeResult result = co_await std::move(probing);
  if (!result) {
    kLog.warn("update.probe_failed", {{"error", updates_core::failure_log_name(result.error())}});
    set_phase(*service, UpdatePhase::failed(result.error()));
    co_return;
  }
  const auto* fresh = std::get_if<ProbeFresh>(&*result);
  if (fresh == nullptr) {
    auto finishing = finish_without_update(*service);
    co_await std::move(finishing);
    co_return;
  }
  const std::optional<updates_core::Version> version = updates_core::parse_triple(fresh->version);
  const bool newer = version && *version > service->running;
  bool keep_etag = true;
  if (newer) {
    auto deciding = decide_signal(service, version, SignalSource::Probe);
    if (co_await std::move(deciding) == SignalDecision::CheckInBackground) {
      auto check = run_check(service, updates_core::CheckOrigin::Auto, std::move(busy));
      keep_etag = co_await std::move(check);
    }
  }
  if (keep_etag) {
    auto change =
        service->cell->update([etag = fresh->etag](updates_core::UpdateSettings& s) { s.latest_etag = etag; });
    co_await std::move(change);
  }
  if (!newer) {
    auto finishing = finish_without_update(*service);
    co_await std::move(finishing);
  }
}

boost::asio::awaitable<void> wake(std::shared_ptr<UpdateService> service, BusyToken busy) {
  const auto last_signal = service->with_state([](const LiveUpdateState& s) { return s.last_server_signal; });
  switch (updates_core::wake_step(last_signal, service->clock.mono_ms(), service->timings.check_interval_ms,
                                  service->running)) {
    case updates_core::WakeStep::EvaluateSignal: {
      busy.release();
      auto deciding = decide_signal(service, last_signal->version, SignalSource::SummaryAck);
      if (co_await std::move(deciding) == SignalDecision::ScheduleFetch) schedule_fetch(service);
      co_return;
    }
    case updates_core::WakeStep::FinishWithoutUpdate: {
      busy.release();
      auto finishing = finish_without_update(*service);
      co_await std::move(finishing);
      co_return;
    }
    case updates_core::WakeStep::Probe: break;
  }
  auto probing = probe_wake(std::move(service), std::move(busy));
  co_await std::move(probing);
}

}  // namespace

boost::asio::awaitable<void> run_scheduler(std::shared_ptr<UpdateService> service, std::int64_t start) {
  std::optional<std::int64_t> last_run;
  async::WatchReceiver<bool> auto_check = service->watch_auto_check();
  for (;;) {
    const bool enabled = auto_check.get();
    // A fresh jitter for every deadline after the first wake, which takes none.
    const std::int64_t jitter = enabled && last_run ? service->draw_jitter_ms(service->timings.check_jitter_max_ms) : 0;
    const std::optional<std::int64_t> due =
        enabled ? updates_core::next_wake_ms(start, last_run, service->timings.first_check_delay_ms,
                                             service->timings.check_interval_ms, jitter)
                : std::nullopt;
    auto waiting = wait_for_wake(*service, auto_check, due);
    const Wait woke = co_await std::move(waiting);
    if (woke == Wait::Gone) co_return;
    if (woke == Wait::Changed) continue;
    last_run = service->clock.mono_ms();
    std::optional<BusyToken> busy = service->try_take_busy();
    if (!busy) continue;
    auto waking = wake(service, std::move(*busy));
    co_await std::move(waking);
  }
}

boost::asio::awaitable<void> finish_without_update(UpdateService& service) {
  auto recording = record_check_time(service);
  co_await std::move(recording);
  service.with_state([](LiveUpdateState& s) {
    if (updates_core::shows_up_to_date(s.phase, s.banner_version)) {
      s.phase = UpdatePhase::of(updates_core::PhaseKind::UpToDate);
    }
  });
  publish_state(service);
}

}  // namespace qv::app::updates
