// updates/services/mandatory.cpp - the mandatory task's waits and attempts.
#include "updates/services/mandatory.hpp"

#include <variant>

#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"
#include "updates/services/check_flow.hpp"
#include "updates/services/downloader.hpp"
#include "updates/services/first_of.hpp"
#include "updates/services/install.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};
constexpr std::int64_t kBusyRetryMs = 1'000;

using updates_core::PhaseKind;
using updates_core::ReleaseInfo;
using updates_core::UpdateFailure;
using updates_core::UpdatePhase;

// How a run of attempts ended: the policy is gone, or an install went through.
enum class Ending : std::uint8_t { PolicyGone, Installed };
enum class Attempt : std::uint8_t { PolicyGone, Installed, Failed };

bool policy_exists(UpdateService& service) {
  return service.with_state([](const LiveUpdateState& s) { return s.mandatory.has_value(); });
}

// Waits while a live runs, at most the live grace after the policy started; "force now" ends it.
boost::asio::awaitable<void> wait_for_live(UpdateService& service) {
  const std::optional<std::int64_t> started = service.with_state([](const LiveUpdateState& s) {
    return s.mandatory ? std::optional(s.mandatory->started_at_mono_ms) : std::nullopt;
  });
  if (!started) co_return;
  async::WatchReceiver<bool> changes = service.live.subscribe();
  for (;;) {
    const bool live = changes.get();
    const std::int64_t elapsed = service.clock.mono_ms() - *started;
    if (!live || elapsed >= service.timings.live_grace_ms) {
      set_live_deadline(service, std::nullopt);
      co_return;
    }
    const std::int64_t remaining = service.timings.live_grace_ms - elapsed;
    set_live_deadline(service, text::format_utc_millis(service.clock.now_ms() + remaining));
    auto change = changes.changed();
    auto force = service.force_install.wait();
    auto limit = service.clock.sleep_for(remaining);
    auto race = first_of(std::move(change), first_of(std::move(force), std::move(limit)));
    const auto woke = co_await std::move(race);
    const bool closed = woke.index() == 0 && !std::get<0>(woke).has_value();
    const bool forced = woke.index() == 1 && std::get<1>(woke).index() == 0;
    if (forced || closed) {
      set_live_deadline(service, std::nullopt);
      co_return;
    }
    if (!policy_exists(service)) co_return;
  }
}

// `busy`, polled every second; none once the policy is gone.
boost::asio::awaitable<std::optional<BusyToken>> take_busy(UpdateService& service) {
  for (;;) {
    if (std::optional<BusyToken> busy = service.try_take_busy()) co_return busy;
    if (!policy_exists(service)) co_return std::nullopt;
    auto pause = service.clock.sleep_for(kBusyRetryMs);
    co_await std::move(pause);
  }
}

boost::asio::awaitable<Attempt> attempt(UpdateService& service) {
  auto taking = take_busy(service);
  std::optional<BusyToken> busy = co_await std::move(taking);
  if (!busy) co_return Attempt::PolicyGone;
  set_phase(service, UpdatePhase::of(PhaseKind::Checking));
  auto check = bounded_check(service);
  CheckResult result = co_await std::move(check);
  if (!result) {
    kLog.warn("update.mandatory_check_failed", {{"error", updates_core::failure_log_name(result.error())}});
    set_phase(service, UpdatePhase::failed(result.error()));
    co_return Attempt::Failed;
  }
  if (!result->has_value()) {
    kLog.error("update.mandatory_no_release");
    set_phase(service, UpdatePhase::failed(UpdateFailure::Server));
    co_return Attempt::Failed;
  }
  ReleaseInfo release = std::move(**result);
  kLog.info("update.mandatory_installing", {{"version", release.version}});
  service.with_state([&](LiveUpdateState& s) { s.pending_release = release; });
  auto transfer = download_release(service, release);
  const bool ready = co_await std::move(transfer);
  if (!ready) co_return Attempt::Failed;
  auto install = install_downloaded(service, std::move(release));
  co_await std::move(install);
  const bool failed = service.with_state([](const LiveUpdateState& s) { return s.phase.kind == PhaseKind::Error; });
  co_return failed ? Attempt::Failed : Attempt::Installed;
}

boost::asio::awaitable<Ending> attempts(UpdateService& service) {
  for (;;) {
    if (!policy_exists(service)) co_return Ending::PolicyGone;
    auto waiting = wait_for_live(service);
    co_await std::move(waiting);
    if (!policy_exists(service)) co_return Ending::PolicyGone;
    auto trying = attempt(service);
    const Attempt outcome = co_await std::move(trying);
    if (outcome == Attempt::PolicyGone) co_return Ending::PolicyGone;
    if (outcome == Attempt::Installed) co_return Ending::Installed;
    set_retrying(service, true);
    auto force = service.force_install.wait();
    auto pause = service.clock.sleep_for(service.timings.mandatory_retry_delay_ms);
    auto race = first_of(std::move(force), std::move(pause));
    static_cast<void>(co_await std::move(race));
    set_retrying(service, false);
  }
}

}  // namespace

void start_mandatory(UpdateService& service) {
  if (service.mandatory_running.exchange(true, std::memory_order_acq_rel)) return;
  service.runtime.spawn(run_mandatory(service.shared_from_this()), "updates.mandatory");
}

boost::asio::awaitable<void> run_mandatory(std::shared_ptr<UpdateService> service) {
  for (;;) {
    auto running = attempts(*service);
    const Ending ending = co_await std::move(running);
    service->mandatory_running.store(false, std::memory_order_release);
    // A policy applied while this task was ending found it still running: look once more.
    if (ending == Ending::Installed || !policy_exists(*service)) co_return;
    if (service->mandatory_running.exchange(true, std::memory_order_acq_rel)) co_return;
  }
}

void set_live_deadline(UpdateService& service, std::optional<std::string> value) {
  const bool changed = service.with_state([&](LiveUpdateState& s) {
    if (!s.mandatory || s.mandatory->live_deadline_at == value) return false;
    s.mandatory->live_deadline_at = std::move(value);
    return true;
  });
  if (changed) publish_state(service);
}

void set_retrying(UpdateService& service, bool retrying) {
  service.with_state([&](LiveUpdateState& s) {
    if (s.mandatory) s.mandatory->retrying = retrying;
  });
  publish_state(service);
}

}  // namespace qv::app::updates
