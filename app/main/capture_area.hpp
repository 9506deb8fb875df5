// main/capture_area.hpp - live capture in the agent: its gates, its service, the UI feed, the exit stop.
//
// `start_gates` creates the observer-mode switch (off) and spawns the flags gate (the signed-in
// user's flags, fetched through the auth service's renewed requests) and the ownership logout
// (the signed-out user's `tiktok_ownership` row removed by the ownership verifier); both follow
// the auth service's session, so a run without one (a command-line export) keeps the switch off
// and spawns neither. `start` builds the capture service over the system's Chrome, its profile
// folder "chrome-profile" in the application folder, the TikTok web of `CaptureSite`, the
// ownership port the area's factory makes and a capture bus of 10000 messages per subscriber;
// it spawns the UI feed ("capture://status", "capture://events" through the state's event sink)
// and registers the service as `CaptureService`. `shutdown` stops a running capture and returns
// within its bound ("capture.exit_stop_timeout" when the stop took longer).
//
// The TikTok web is the real one; a test run may point capture at a stand-in on this machine
// through QV_TIKTOK_BASE_URL, honoured only for a loopback http(s) origin (the cloud override's
// rule), so the variable can never send the agent's Chrome somewhere else.
//
// Lives on: the shell's main thread (start-up and exit); the service and its tasks on the runtime.
// Errors: `start` answers a text when the ownership port is missing or a service was registered.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "capture/gates/capture_gate.hpp"
#include "capture/runner/capture_runner.hpp"
#include "capture/runner/ownership_port.hpp"
#include "main/later_areas.hpp"
#include "shell/app_folders.hpp"

namespace qv::app::capture {
class CaptureService;
}

namespace qv::app::main {

inline constexpr std::string_view kTiktokBaseUrlVariable = "QV_TIKTOK_BASE_URL";
inline constexpr std::string_view kWebcastOrigin = "https://webcast.tiktok.com";

// Where the capture sessions find the TikTok web and its webcast API.
struct CaptureSite {
  std::string tiktok_origin = std::string(capture::kDefaultTiktokOrigin);
  std::string webcast_origin = std::string(kWebcastOrigin);
  friend bool operator==(const CaptureSite&, const CaptureSite&) = default;
};

// The real site, or the loopback stand-in of QV_TIKTOK_BASE_URL for both origins.
[[nodiscard]] CaptureSite capture_site(const shell::EnvLookup& env);

class ServiceCapture final : public CaptureArea {
 public:
  // Made once by `start`; its port is shared by every capture session.
  using MakeOwnership = std::function<std::shared_ptr<capture::OwnershipPort>(StartupScope& scope)>;

  ServiceCapture(CaptureSite site, MakeOwnership make_ownership)
      : site_(std::move(site)), make_ownership_(std::move(make_ownership)) {}

  std::expected<void, std::string> start_gates(StartupScope& scope) override;
  std::expected<void, std::string> start(StartupScope& scope) override;
  bool registered() const override { return service_ != nullptr; }
  void shutdown(std::chrono::milliseconds bound) override;

 private:
  CaptureSite site_;
  MakeOwnership make_ownership_;
  capture::CaptureGate gate_;
  async::Runtime* runtime_ = nullptr;                 // set by `start`
  std::shared_ptr<capture::CaptureService> service_;  // set by `start`
};

// The session hooks' capture stop: the service's stop (itself bounded) when there is a service.
[[nodiscard]] boost::asio::awaitable<void> stop_registered_capture(std::shared_ptr<capture::CaptureService> service);

}  // namespace qv::app::main
