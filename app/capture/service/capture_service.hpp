// capture/service/capture_service.hpp - the application's handle on live capture.
//
// At most one capture session runs at a time. `start` checks the request (observer permission,
// handle, admission), finds Chrome and spawns the session's runner; it and `stop` serialise
// through the runner slot, so a second start sees "already_running" until the first session has
// ended. `stop` signals the runner and waits for its final snapshot; a runner that has not ended
// within `stop_grace_ms` (it may be inside a Chrome start-up or a page fetch, or blocked on a
// stalled bus subscriber) is aborted, which kills its Chrome, so a stop never hangs. The final
// snapshot is stored as idle and published; every publication from the service waits at most
// `publish_bound_ms` for room on the bus. A stop first cancels a login window waiting for the
// user, so that it does not wait up to 300 s for the slot that window holds. `status` never waits.
//
// Log records: "capture.login.done" (info; found) at the end of a login window that launched
// Chrome, "capture.stop_aborted" (warning) when a runner had to be aborted,
// "capture.publish_timeout" (warning) when a subscriber kept a publication waiting too long.
//
// Lives on: any task; the slot is an asynchronous lock, the status cells short locks.
// Errors: qv::tiktok_capture::CaptureError from `start` and `open_login`.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "capture/gates/capture_gate.hpp"
#include "capture/gates/capture_stopper.hpp"
#include "capture/lifecycle/probe_results.hpp"
#include "capture/runner/capture_runner.hpp"
#include "capture/service/runner_task.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/mutex.hpp"
#include "qv/async/notify.hpp"
#include "qv/json/shape.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"
#include "qv/tiktok_capture/capture_status.hpp"

namespace qv::app::capture {

enum class CaptureMode : std::uint8_t { Own, Observer };

constexpr auto json_shape(std::type_identity<CaptureMode>) {
  return json::enumeration<CaptureMode>({{"own", CaptureMode::Own}, {"observer", CaptureMode::Observer}});
}

// {"mode": "own" | "observer", "uniqueId": <handle as typed, absent or null>}
struct StartCaptureRequest {
  CaptureMode mode = CaptureMode::Own;
  std::optional<std::string> unique_id;  // as typed
};

constexpr auto json_shape(std::type_identity<StartCaptureRequest>) {
  return json::record<StartCaptureRequest>("StartCaptureRequest", json::field("mode", &StartCaptureRequest::mode),
                                           json::field("uniqueId", &StartCaptureRequest::unique_id));
}

inline constexpr std::int64_t kStopGraceMs = 5'000;
inline constexpr std::int64_t kPublishBoundMs = 2'000;

struct CaptureServiceOptions {
  boost::asio::any_io_executor executor;  // runner tasks run on strands of it
  async::Clock* clock = nullptr;          // must outlive the service
  tiktok_capture::CaptureBus bus;
  CaptureGate gate;
  RunnerSettings settings;  // the Chrome path is filled at each start
  RunnerPorts ports;
  ChromeLocator locate_chrome;
  std::int64_t stop_grace_ms = kStopGraceMs;
  std::int64_t publish_bound_ms = kPublishBoundMs;
};

class CaptureService final : public CaptureStopper {
 public:
  explicit CaptureService(CaptureServiceOptions options);

  // The new session's first snapshot, or why it could not start.
  [[nodiscard]] boost::asio::awaitable<std::expected<tiktok_capture::CaptureStatus, CaptureError>> start(
      StartCaptureRequest request);
  // Ends the session, if any, and returns its final snapshot (state idle).
  [[nodiscard]] boost::asio::awaitable<tiktok_capture::CaptureStatus> stop();
  // The running session's latest snapshot, else the last one of a start or stop.
  [[nodiscard]] tiktok_capture::CaptureStatus status() const;
  // The request that started the session in the slot while it runs (not ended); else none.
  [[nodiscard]] std::optional<StartCaptureRequest> running_request() const;
  // The DevTools methods every session so far has used.
  [[nodiscard]] std::vector<std::string> methods_used() const { return methods_->names(); }

  [[nodiscard]] const CaptureGate& gate() const noexcept { return options_.gate; }
  // The bus every session publishes on (the handle the service was built with).
  [[nodiscard]] const tiktok_capture::CaptureBus& bus() const noexcept { return options_.bus; }
  [[nodiscard]] const boost::asio::any_io_executor& executor() const noexcept { return options_.executor; }
  [[nodiscard]] async::Clock& clock() const noexcept { return clock_; }
  // The TikTok login window (login_flow.cpp): Chrome on the login page until the user has signed
  // in, closed the window, cancelled, or 300 s passed. The signed-in account's probe, or nothing
  // when no sign-in completed. Holds the runner slot throughout.
  [[nodiscard]] boost::asio::awaitable<std::expected<std::optional<AccountProbe>, CaptureError>> open_login();
  // Stops a login that waits for the user; true when one was waiting. Never waits.
  bool cancel_login();

  // `stop` without its result.
  [[nodiscard]] boost::asio::awaitable<void> stop_capture() override;

 private:
  struct Session {
    StopSender stop;
    std::shared_ptr<StatusCell> status;
    RunnerTask task;
  };

  [[nodiscard]] boost::asio::awaitable<void> publish_bounded(tiktok_capture::CaptureStatus status);
  void set_last(tiktok_capture::CaptureStatus status, std::shared_ptr<StatusCell> running,
                std::optional<StartCaptureRequest> request = std::nullopt);

  CaptureServiceOptions options_;
  async::Clock& clock_;
  std::shared_ptr<MethodNames> methods_ = std::make_shared<MethodNames>();
  async::Mutex slot_mutex_;
  std::optional<Session> slot_;  // guarded by slot_mutex_

  std::mutex login_mutex_;                      // guards login_cancel_
  std::shared_ptr<async::Notify> login_cancel_;  // set while a login flow runs
  // Counts stops; a login that waited for the slot while a stop was asked for ends at once.
  std::atomic<std::uint64_t> stop_requests_ = 0;

  mutable std::mutex status_mutex_;  // guards the two below; held only to copy or swap
  tiktok_capture::CaptureStatus last_status_;
  std::shared_ptr<StatusCell> running_status_;  // the cell of the session in the slot
  std::optional<StartCaptureRequest> running_request_;  // the request that started it
};

}  // namespace qv::app::capture
