// updates/services/shell_backend.hpp - the backend the agent runs: the release endpoint, live
// capture and the agent's own installation together.
//
// `check` first makes sure the agent can replace itself (an installation it cannot replace
// answers `unsupported_platform`, logged by `map_plugin_error`), then asks the release endpoint. `install` takes the verified
// package with its version and installs it only when that is the release the last successful
// check found: without such a check it fails `server` silently, with another release in the slot
// it fails `server` and logs WARN "update.install_refused" {version, checked}. Then the package is
// put in place, INFO "update.installing" {from, to} is logged and the restart into the new
// executable is asked for. Capture stops and starts through the capture port.
//
// Lives on: any thread; the installation's blocking work runs on the runtime's blocking pool.
#pragma once

#include <memory>
#include <string>

#include "qv/async/runtime.hpp"
#include "updates/services/capture_port.hpp"
#include "updates/services/plugin_backend.hpp"
#include "updates/services/release_check.hpp"
#include "updates/services/self_install.hpp"

namespace qv::app::updates {

struct ShellBackendParts {
  std::shared_ptr<ReleaseEndpointCheck> check;
  std::shared_ptr<CapturePort> capture;
  std::shared_ptr<SelfInstall> installation;
  std::string current_version;
};

class ShellUpdaterBackend final : public UpdaterBackend {
 public:
  ShellUpdaterBackend(async::Runtime& runtime, ShellBackendParts parts)
      : runtime_(runtime), parts_(std::move(parts)) {}

  [[nodiscard]] boost::asio::awaitable<CheckResult> check() override;
  [[nodiscard]] boost::asio::awaitable<StoppedCapture> stop_capture() override;
  [[nodiscard]] boost::asio::awaitable<void> resume_capture(capture::StartCaptureRequest request) override;
  [[nodiscard]] boost::asio::awaitable<std::expected<void, updates_core::UpdateFailure>> install(
      std::string package, std::string version) override;

  [[nodiscard]] const ReleaseEndpointCheck& release_check() const { return *parts_.check; }

 private:
  async::Runtime& runtime_;
  const ShellBackendParts parts_;
};

}  // namespace qv::app::updates
