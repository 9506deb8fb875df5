// updates/services/install.cpp - the install flows.
#include "updates/services/install.hpp"

#include "qv/log/log.hpp"
#include "qv/text/encoding.hpp"
#include "qv/updates_core/verify.hpp"
#include "updates/repositories/files.hpp"
#include "updates/services/check_flow.hpp"
#include "updates/services/downloader.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::AutoUpdateFlag;
using updates_core::PhaseKind;
using updates_core::ReleaseInfo;
using updates_core::UpdateFailure;
using updates_core::UpdatePhase;

// The installer's bytes once they passed the signature and version check.
struct CheckedPackage {
  std::optional<std::string> bytes;
  std::optional<updates_core::VerifyError> rejected;  // set when the check failed
};

std::string_view mode_name(capture::CaptureMode mode) { return mode == capture::CaptureMode::Own ? "own" : "observer"; }

boost::asio::awaitable<void> pending_then_install(std::shared_ptr<UpdateService> service, ReleaseInfo release) {
  auto install = download_then_install(*service, std::move(release), StartedBy::User);
  co_await std::move(install);
}

}  // namespace

boost::asio::awaitable<void> install_downloaded(UpdateService& service, ReleaseInfo release) {
  std::variant<OneAtATime::Turn, OneAtATime::Latecomer> entry = service.installs.enter();
  if (auto* latecomer = std::get_if<OneAtATime::Latecomer>(&entry)) {
    kLog.info("update.install_waits", {{"version", release.version}});
    auto waiting = latecomer->ended();
    co_await std::move(waiting);
    co_return;
  }
  const DownloaderConfig& config = service.downloader->config();
  auto checking = service.runtime.run_blocking([&]() -> CheckedPackage {
    const std::optional<std::filesystem::path> path = installer_path(config.folder, release.version);
    if (!path) return {};
    std::expected<std::string, std::string> bytes = read_update_file(*path);
    if (!bytes) return {};
    auto verified =
        updates_core::verify_update(qv::text::as_bytes(*bytes), release.signature, config.public_key, release.version);
    if (!verified) return CheckedPackage{std::nullopt, verified.error()};
    return CheckedPackage{std::move(*bytes), std::nullopt};
  });
  CheckedPackage package = co_await std::move(checking);
  if (package.rejected) {
    auto rejection = service.downloader->on_verify_failed(release.version, updates_core::verify_error_text(*package.rejected));
    co_await std::move(rejection);
    set_phase(service, UpdatePhase::failed(UpdateFailure::Signature));
    co_return;
  }
  if (!package.bytes) {
    set_phase(service, UpdatePhase::failed(UpdateFailure::Server));
    co_return;
  }

  service.with_state([](LiveUpdateState& s) { s.banner_version.reset(); });
  set_phase(service, UpdatePhase::with_version(PhaseKind::Installing, release.version));
  auto stopping = service.backend->stop_capture();
  const StoppedCapture stopped = co_await std::move(stopping);
  auto installing = service.backend->install(std::move(*package.bytes), release.version);
  const std::expected<void, UpdateFailure> installed = co_await std::move(installing);
  if (installed) co_return;
  kLog.error("update.install_failed",
             {{"version", release.version}, {"error", updates_core::failure_log_name(installed.error())}});
  set_phase(service, UpdatePhase::failed(installed.error()));
  if (!stopped) co_return;
  kLog.info("update.capture_resumed", {{"mode", mode_name(stopped->mode)}});
  auto resuming = service.backend->resume_capture(*stopped);
  co_await std::move(resuming);
}

boost::asio::awaitable<void> download_then_install(UpdateService& service, ReleaseInfo release, StartedBy by) {
  if (std::optional<OneAtATime::Latecomer> running = service.installs.join()) {
    kLog.info("update.install_waits", {{"version", release.version}});
    auto waiting = running->ended();
    co_await std::move(waiting);
    co_return;
  }
  auto transfer = download_release(service, release);
  const bool ready = co_await std::move(transfer);
  if (!ready) co_return;
  bool hold = service.live.get();
  if (hold && by == StartedBy::User) {
    auto reading = service.flags->auto_update();
    hold = co_await std::move(reading) == AutoUpdateFlag::On;
  }
  if (!hold) {
    auto install = install_downloaded(service, std::move(release));
    co_await std::move(install);
    co_return;
  }
  const std::string version = release.version;
  service.with_state(
      [&](LiveUpdateState& s) { s.held_release = HeldRelease{std::move(release), updates_core::CheckOrigin::Auto}; });
  set_phase(service, UpdatePhase::with_version(PhaseKind::Downloaded, version));
  if (service.live.get()) co_return;
  auto held = service.with_state([](LiveUpdateState& s) { return std::exchange(s.held_release, std::nullopt); });
  if (!held) co_return;
  auto install_2 = install_downloaded(service, std::move(held->release));
  co_await std::move(install_2);
}

boost::asio::awaitable<void> check_then_install(std::shared_ptr<UpdateService> service, BusyToken busy) {
  set_phase(*service, UpdatePhase::of(PhaseKind::Checking));
  auto check = bounded_check(*service);
  CheckResult result = co_await std::move(check);
  busy.release();
  if (!result) {
    set_phase(*service, UpdatePhase::failed(result.error()));
    co_return;
  }
  if (!result->has_value()) {
    service->with_state([](LiveUpdateState& s) { s.banner_version.reset(); });
    set_phase(*service, UpdatePhase::of(PhaseKind::UpToDate));
    co_return;
  }
  ReleaseInfo release = std::move(**result);
  service->with_state([&](LiveUpdateState& s) { s.pending_release = release; });
  auto install = download_then_install(*service, std::move(release), StartedBy::User);
  co_await std::move(install);
}

void install_now(const std::shared_ptr<UpdateService>& service) {
  std::optional<ReleaseInfo> pending = service->with_state([](const LiveUpdateState& s) { return s.pending_release; });
  if (pending) {
    service->runtime.spawn(pending_then_install(service, std::move(*pending)), "updates.install");
    return;
  }
  std::optional<BusyToken> busy = service->try_take_busy();
  if (!busy) return;
  service->runtime.spawn(check_then_install(service, std::move(*busy)), "updates.install");
}

}  // namespace qv::app::updates
