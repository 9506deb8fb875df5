// updates/services/install.hpp - the step that takes a found release to an installed agent.
//
// The notice and check flows hand a release to `download_then_install` through this port. Until
// the installer of this build exists, `DownloadOnlyInstall` downloads and verifies the package and
// leaves it waiting: the phase "downloaded" {version} with the release kept as `pending_release`.
// Nothing is installed.
//
// Lives on: any thread; the flows run on the caller's task.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "qv/updates_core/release.hpp"

namespace qv::app::updates {

class UpdateService;

class InstallFlow {
 public:
  virtual ~InstallFlow() = default;
  [[nodiscard]] virtual boost::asio::awaitable<void> download_then_install(UpdateService& service,
                                                                           updates_core::ReleaseInfo release) = 0;
};

class DownloadOnlyInstall final : public InstallFlow {
 public:
  [[nodiscard]] boost::asio::awaitable<void> download_then_install(UpdateService& service,
                                                                   updates_core::ReleaseInfo release) override;
};

}  // namespace qv::app::updates
