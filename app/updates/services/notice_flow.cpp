// updates/services/notice_flow.cpp - notices, banners, holding for the live, postponement.
#include "updates/services/notice_flow.hpp"

#include "qv/log/log.hpp"
#include "qv/updates_core/notice_rules.hpp"
#include "updates/repositories/files.hpp"
#include "updates/services/downloader.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::AutoUpdateFlag;
using updates_core::CheckOrigin;
using updates_core::NoticeDecision;
using updates_core::PhaseKind;
using updates_core::ReleaseInfo;
using updates_core::UpdatePhase;

boost::asio::awaitable<void> automatic_rules(std::shared_ptr<UpdateService> service, ReleaseInfo release, StartedBy by) {
  updates_core::NoticeFacts facts;
  facts.flag = co_await service->flags->auto_update();
  const auto settings = co_await service->cell->get();
  facts.live = service->live.get();
  facts.shown = settings.notice_shown_version == release.version;
  facts.postponed = settings.postponed_version == release.version;
  auto blocking = service->runtime.run_blocking(
      [folder = service->downloader->config().folder, version = release.version] {
        return installer_present(folder, version);
      });
  const bool present = co_await std::move(blocking);
  facts.downloaded = settings.downloaded_version == release.version && present;

  const NoticeDecision decision = updates_core::decide_auto_notice(facts);
  kLog.info("update.notice", {{"version", release.version}, {"decision", updates_core::decision_name(decision)}});
  const auto phase = updates_core::auto_notice_phase(decision, facts, release.version, release.pub_date);
  switch (decision) {
    case NoticeDecision::BannerAndDialog: {
      auto notice = show_notice(*service, std::move(release));
      co_await std::move(notice);
      break;
    }
    case NoticeDecision::BannerOnly:
      service->with_state([&](LiveUpdateState& s) { s.banner_version = release.version; });
      set_phase(*service, *phase);
      break;
    case NoticeDecision::HoldUntilLiveEnds:
      service->with_state([&](LiveUpdateState& s) { s.held_release = HeldRelease{release, CheckOrigin::Auto}; });
      set_phase(*service, *phase);
      break;
    case NoticeDecision::PreDownload: {
      service->with_state([](LiveUpdateState& s) { s.banner_version.reset(); });
      auto install = download_then_install(*service, std::move(release), by);
      co_await std::move(install);
      break;
    }
    case NoticeDecision::InstallDownloaded: {
      auto install_2 = download_then_install(*service, std::move(release), by);
      co_await std::move(install_2);
      break;
    }
  }
}

boost::asio::awaitable<void> manual_rules(std::shared_ptr<UpdateService> service, ReleaseInfo release, StartedBy by) {
  const AutoUpdateFlag flag = co_await service->flags->auto_update();
  const auto settings = co_await service->cell->get();
  const bool live = service->live.get();
  const bool postponed = updates_core::postponed_matches(settings.postponed_version, release.version, service->running);
  switch (updates_core::decide_manual_notice(flag, live, postponed)) {
    case updates_core::ManualAction::Postponed:
      set_phase(*service, UpdatePhase::with_version(PhaseKind::Postponed, release.version));
      break;
    case updates_core::ManualAction::HoldUntilLiveEnds:
      service->with_state([&](LiveUpdateState& s) { s.held_release = HeldRelease{release, CheckOrigin::Manual}; });
      set_phase(*service, UpdatePhase::with_version(PhaseKind::DeferredLive, release.version));
      break;
    case updates_core::ManualAction::DownloadThenInstall: {
      auto install = download_then_install(*service, std::move(release), by);
      co_await std::move(install);
      break;
    }
    case updates_core::ManualAction::ShowNotice: {
      auto notice = show_notice(*service, std::move(release));
      co_await std::move(notice);
      break;
    }
  }
}

}  // namespace

boost::asio::awaitable<void> run_notice_flow(std::shared_ptr<UpdateService> service, ReleaseInfo release,
                                             CheckOrigin origin, StartedBy by) {
  const bool mandatory = service->with_state([&](LiveUpdateState& s) {
    s.pending_release = release;
    return s.mandatory.has_value();
  });
  if (mandatory) co_return;
  if (origin == CheckOrigin::Auto) {
    auto rules = automatic_rules(std::move(service), std::move(release), by);
    co_await std::move(rules);
  } else {
    auto rules_2 = manual_rules(std::move(service), std::move(release), by);
    co_await std::move(rules_2);
  }
}

boost::asio::awaitable<void> show_notice(UpdateService& service, ReleaseInfo release) {
  auto change = service.cell->update(
      [version = release.version](updates_core::UpdateSettings& s) { s.notice_shown_version = version; });
  co_await std::move(change);
  service.with_state([&](LiveUpdateState& s) { s.banner_version = release.version; });
  set_phase(service, UpdatePhase::available(release.version, release.pub_date));
  service.emitter->emit(kNoticeEvent, updates_core::notice_json(release.version, release.pub_date));
}

boost::asio::awaitable<updates_core::UpdateState> postpone(UpdateService& service) {
  const auto pending = service.with_state([](const LiveUpdateState& s) { return s.pending_release; });
  if (!pending) co_return snapshot_state(service);
  auto change = service.cell->update(
      [version = pending->version](updates_core::UpdateSettings& s) { s.postponed_version = version; });
  co_await std::move(change);
  set_phase(service, UpdatePhase::with_version(PhaseKind::Postponed, pending->version));
  co_return snapshot_state(service);
}

boost::asio::awaitable<void> live_end_watcher(std::shared_ptr<UpdateService> service) {
  async::WatchReceiver<bool> changes = service->live.subscribe();
  while (true) {
    const std::optional<bool> live = co_await changes.changed();
    if (!live) co_return;
    publish_state(*service);
    if (*live) continue;
    auto held = service->with_state([](LiveUpdateState& s) { return std::exchange(s.held_release, std::nullopt); });
    if (!held) continue;
    auto flow = run_notice_flow(service, std::move(held->release), held->origin, StartedBy::Agent);
    co_await std::move(flow);
  }
}

}  // namespace qv::app::updates
