// updates/services/install.cpp - downloading a release and keeping it for the installer.
#include "updates/services/install.hpp"

#include "updates/services/downloader.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::updates {

boost::asio::awaitable<void> DownloadOnlyInstall::download_then_install(UpdateService& service,
                                                                        updates_core::ReleaseInfo release) {
  auto transfer = download_release(service, release);
  const bool ready = co_await std::move(transfer);
  if (!ready) co_return;
  const std::string version = release.version;
  service.with_state([&](LiveUpdateState& s) { s.pending_release = std::move(release); });
  set_phase(service, updates_core::UpdatePhase::with_version(updates_core::PhaseKind::Downloaded, version));
}

}  // namespace qv::app::updates
