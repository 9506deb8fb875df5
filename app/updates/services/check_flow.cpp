// updates/services/check_flow.cpp - the release check and the start-up reconciliation.
#include "updates/services/check_flow.hpp"

#include <variant>

#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"
#include "qv/updates_core/startup_rules.hpp"
#include "updates/services/first_of.hpp"
#include "updates/services/install.hpp"
#include "updates/services/notice_flow.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::CheckOrigin;
using updates_core::PhaseKind;
using updates_core::ReleaseInfo;
using updates_core::UpdateFailure;
using updates_core::UpdatePhase;

std::string_view origin_name(CheckOrigin origin) { return origin == CheckOrigin::Manual ? "Manual" : "Auto"; }

boost::asio::awaitable<void> manual_check(std::shared_ptr<UpdateService> service, BusyToken busy) {
  auto check = run_check(std::move(service), CheckOrigin::Manual, std::move(busy));
  static_cast<void>(co_await std::move(check));
}

}  // namespace

boost::asio::awaitable<CheckResult> bounded_check(UpdateService& service) {
  auto check = service.backend->check();
  auto limit = service.clock.sleep_for(service.timings.check_timeout_ms);
  auto race = first_of(std::move(check), std::move(limit));
  std::variant<CheckResult, std::monostate> first = co_await std::move(race);
  if (first.index() == 1) co_return std::unexpected(UpdateFailure::Network);
  co_return std::move(std::get<0>(first));
}

boost::asio::awaitable<updates_core::UpdateState> check_now(std::shared_ptr<UpdateService> service) {
  auto change = service->cell->update([](updates_core::UpdateSettings& s) {
    s.postponed_version.reset();
    s.rejected_version.reset();
  });
  co_await std::move(change);
  const auto scheduled =
      service->with_state([](LiveUpdateState& s) { return std::exchange(s.pending_fetch, std::nullopt); });
  if (scheduled) scheduled->task.abort();
  std::optional<BusyToken> busy = service->try_take_busy();
  if (!busy) co_return snapshot_state(*service);
  set_phase(*service, UpdatePhase::of(PhaseKind::Checking));
  service->runtime.spawn(manual_check(service, std::move(*busy)), "updates.check");
  co_return snapshot_state(*service);
}

boost::asio::awaitable<bool> run_check(std::shared_ptr<UpdateService> service, CheckOrigin origin, BusyToken busy) {
  if (origin == CheckOrigin::Auto) {
    auto resume = service->with_state([](const LiveUpdateState& s) -> std::optional<ReleaseInfo> {
      if (s.phase.kind != PhaseKind::DownloadPaused || !s.pending_release) return std::nullopt;
      if (s.pending_release->version != s.phase.version) return std::nullopt;
      return s.pending_release;
    });
    if (resume) {
      busy.release();
      kLog.info("update.download_resumed", {{"version", resume->version}});
      auto install = download_then_install(*service, std::move(*resume), StartedBy::Agent);
      co_await std::move(install);
      co_return false;
    }
  }
  auto check = bounded_check(*service);
  CheckResult result = co_await std::move(check);
  const bool answered = result.has_value();
  if (!result) {
    kLog.warn("update.check_failed",
              {{"error", updates_core::failure_log_name(result.error())}, {"origin", origin_name(origin)}});
    set_phase(*service, UpdatePhase::failed(result.error()));
  } else if (!result->has_value()) {
    auto recording = record_check_time(*service);
    co_await std::move(recording);
    service->with_state([](LiveUpdateState& s) { s.banner_version.reset(); });
    set_phase(*service, UpdatePhase::of(PhaseKind::UpToDate));
  } else {
    ReleaseInfo release = std::move(**result);
    kLog.info("update.available", {{"version", release.version}, {"origin", origin_name(origin)}});
    auto recording_2 = record_check_time(*service);
    co_await std::move(recording_2);
    auto change = service->cell->update(
        [version = release.version](updates_core::UpdateSettings& s) { s.confirmed_version = version; });
    co_await std::move(change);
    const StartedBy by = origin == CheckOrigin::Manual ? StartedBy::User : StartedBy::Agent;
    auto flow = run_notice_flow(service, std::move(release), origin, by);
    co_await std::move(flow);
  }
  busy.release();
  co_return answered;
}

boost::asio::awaitable<void> record_check_time(UpdateService& service) {
  const std::string now = qv::text::format_utc_millis(service.clock.now_ms());
  auto change = service.cell->update([now](updates_core::UpdateSettings& s) { s.last_check_at = now; });
  co_await std::move(change);
  service.with_state([&](LiveUpdateState& s) { s.last_check_at = now; });
}

boost::asio::awaitable<void> record_run_version(UpdateService& service) {
  const auto settings = co_await service.cell->get();
  const bool upgrade = updates_core::is_upgrade(settings.last_run_version, service.running);
  if (settings.last_run_version != service.current_version) {
    auto change = service.cell->update(
        [version = service.current_version](updates_core::UpdateSettings& s) { s.last_run_version = version; });
    co_await std::move(change);
  }
  if (!upgrade) co_return;
  kLog.info("update.applied", {{"from", *settings.last_run_version}, {"to", service.current_version}});
  service.with_state([&](LiveUpdateState& s) { s.updated_version = service.current_version; });
  publish_state(service);
}

boost::asio::awaitable<void> restore_banner(UpdateService& service) {
  const auto settings = co_await service.cell->get();
  const auto banner = updates_core::banner_to_restore(settings, service.running);
  if (!banner) co_return;
  service.with_state([&](LiveUpdateState& s) { s.banner_version = banner; });
  set_phase(service, UpdatePhase::available(*banner, std::nullopt));
}

}  // namespace qv::app::updates
