// updates/services/plugin_backend.hpp - the update service's one contact with what replaces the agent.
//
// `check` asks whether a newer release exists; `stop_capture` stops live capture before anything
// is replaced and tells what ran, so that `resume_capture` can start it again as it was after a
// failed install; `install` replaces the installed agent with the verified package of a version
// and restarts into it. Every failure is logged once, by `map_plugin_error`, with the level its
// reason wants: signature ERROR "update.verify_failed", unsupported platform INFO
// "update.unsupported_platform", network and server WARN "update.plugin_error", each {error}.
//
// Lives on: any thread; implementations run blocking work on the runtime's blocking pool.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "capture/service/capture_service.hpp"
#include "qv/updates_core/release.hpp"
#include "qv/updates_core/release_document.hpp"
#include "qv/updates_core/self_update_error.hpp"
#include "qv/updates_core/update_state.hpp"

namespace qv::app::updates {

using CheckResult = std::expected<std::optional<updates_core::ReleaseInfo>, updates_core::UpdateFailure>;

// What `stop_capture` stopped: the request that started the running capture, so a failed install
// can start it again as it was; none when no capture ran.
using StoppedCapture = std::optional<capture::StartCaptureRequest>;

class UpdaterBackend {
 public:
  virtual ~UpdaterBackend() = default;
  // Whether the release endpoint offers a newer release than the running one.
  [[nodiscard]] virtual boost::asio::awaitable<CheckResult> check() = 0;
  // Stops live capture before anything is replaced, waiting at most 3 s; what was running.
  [[nodiscard]] virtual boost::asio::awaitable<StoppedCapture> stop_capture() = 0;
  // Starts again, after a failed install, the capture `stop_capture` stopped.
  [[nodiscard]] virtual boost::asio::awaitable<void> resume_capture(capture::StartCaptureRequest request) = 0;
  // Replaces the installed application with the verified package of `version`. On success the
  // database has been checkpointed and the restart is under way: the caller does nothing more.
  // A version other than the one the last successful check found fails with `Server` (logged).
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, updates_core::UpdateFailure>> install(
      std::string package, std::string version) = 0;
};

// Logs the failure as its reason wants and gives the reason.
updates_core::UpdateFailure map_plugin_error(const updates_core::CheckFailure& failure);
// The self-update layer's failures: an installation that cannot be replaced is
// `unsupported_platform`, a failing file system `network`, a refused package `server`.
updates_core::UpdateFailure map_plugin_error(const updates_core::SelfUpdateError& failure);

}  // namespace qv::app::updates
