// updates/services/signals.cpp - release signals, their decision and the scheduled fetch.
#include "updates/services/signals.hpp"

#include <fmt/format.h>

#include "qv/log/log.hpp"
#include "updates/services/check_flow.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::SignalDecision;
using updates_core::SignalSource;

SignalSource source_of(control_channel::ReleaseSignal::Source source) {
  switch (source) {
    case control_channel::ReleaseSignal::Source::Push: return SignalSource::Push;
    case control_channel::ReleaseSignal::Source::Hello: return SignalSource::Hello;
    case control_channel::ReleaseSignal::Source::SummaryAck: return SignalSource::SummaryAck;
  }
  return SignalSource::Push;
}

bool from_control_channel(SignalSource source) {
  return source == SignalSource::Push || source == SignalSource::Hello || source == SignalSource::SummaryAck;
}

// A present version as the resume log writes it: Some(Version { major: .., minor: .., patch: .. }).
std::string debug_text(const updates_core::Version& version) {
  return fmt::format("Some(Version {{ major: {}, minor: {}, patch: {} }})", version.major, version.minor, version.patch);
}

boost::asio::awaitable<void> discard_check_now(std::shared_ptr<UpdateService> service) {
  auto checking = check_now(std::move(service));
  static_cast<void>(co_await std::move(checking));
}

}  // namespace

void ReleaseSignalListener::on_release_signal(const control_channel::ReleaseSignal& signal) {
  const std::shared_ptr<UpdateService> service = service_.lock();
  if (!service) return;
  service->runtime.spawn(handle_signal(service, signal.version, source_of(signal.source)), "updates.signal");
}

boost::asio::awaitable<void> handle_signal(std::shared_ptr<UpdateService> service, std::optional<std::string> version,
                                           SignalSource source) {
  const std::optional<updates_core::Version> parsed = version ? updates_core::parse_triple(*version) : std::nullopt;
  if (from_control_channel(source)) {
    const std::int64_t now = service->clock.mono_ms();
    service->with_state([&](LiveUpdateState& s) { s.last_server_signal = updates_core::ServerSignal{parsed, now}; });
  }
  auto deciding = decide_signal(service, parsed, source);
  switch (co_await std::move(deciding)) {
    case SignalDecision::Nothing: break;
    case SignalDecision::ScheduleFetch: schedule_fetch(service); break;
    case SignalDecision::CheckInBackground: service->runtime.spawn(run_auto_check(service), "updates.auto_check"); break;
    case SignalDecision::ManualCheck: {
      auto checking = discard_check_now(service);
      co_await std::move(checking);
      break;
    }
  }
}

boost::asio::awaitable<SignalDecision> decide_signal(std::shared_ptr<UpdateService> service,
                                                     std::optional<updates_core::Version> version, SignalSource source) {
  updates_core::SignalFacts facts;
  facts.version = version;
  facts.source = source;
  facts.running = service->running;
  facts.settings = co_await service->cell->get();
  service->with_state([&](const LiveUpdateState& s) {
    facts.phase = s.phase;
    facts.banner_version = s.banner_version;
    facts.resume_scheduled_version = s.resume_scheduled_version;
    facts.fetch_pending = s.pending_fetch.has_value();
  });
  const updates_core::SignalVerdict verdict = updates_core::decide_signal(facts);
  if (verdict.resume) {  // only ever for a present version: the confirmed one
    kLog.info("update.resume_scheduled",
              {{"version", debug_text(*version)}, {"source", updates_core::signal_source_name(source)}});
    service->with_state([&](LiveUpdateState& s) { s.resume_scheduled_version = version; });
  }
  co_return verdict.decision;
}

void schedule_fetch(const std::shared_ptr<UpdateService>& service) {
  // The task is spawned and stored under the lock, so even a zero delay finds its own slot.
  service->with_state([&](LiveUpdateState& s) {
    if (s.pending_fetch) return;
    const std::int64_t delay_ms = service->draw_jitter_ms(service->timings.signal_jitter_max_ms);
    kLog.info("update.fetch_scheduled", {{"delay_ms", delay_ms}});
    const std::uint64_t id = ++s.fetches_scheduled;
    s.pending_fetch = PendingFetch{id, service->runtime.spawn(run_scheduled_fetch(service, delay_ms, id),
                                                              "updates.fetch")};
  });
}

boost::asio::awaitable<void> run_scheduled_fetch(std::shared_ptr<UpdateService> service, std::int64_t delay_ms,
                                                 std::uint64_t fetch_id) {
  auto sleeping = service->clock.sleep_for(delay_ms);
  co_await std::move(sleeping);
  const bool still_scheduled = service->with_state([&](LiveUpdateState& s) {
    if (!s.pending_fetch || s.pending_fetch->id != fetch_id) return false;
    s.pending_fetch.reset();
    return true;
  });
  if (!still_scheduled) co_return;  // cancelled by a manual check
  auto checking = run_auto_check(std::move(service));
  co_await std::move(checking);
}

boost::asio::awaitable<void> run_auto_check(std::shared_ptr<UpdateService> service) {
  std::optional<BusyToken> busy = service->try_take_busy();
  if (!busy) co_return;
  auto check = run_check(std::move(service), updates_core::CheckOrigin::Auto, std::move(*busy));
  static_cast<void>(co_await std::move(check));
}

}  // namespace qv::app::updates
