// live_profiles/services/live_start.hpp - a game's request to start the live.
//
// `LiveStartService` is the local API's `LiveStarter`: with no capture it answers "failed"
// ("capture_unavailable"); with the allow setting off "disabled"; with a live registered or the
// capture busy (anything but idle or ended) "already_live" (with the registered live's id when
// there is one); otherwise it starts the capture without options: accepted is "starting",
// "already_running" is "already_live" without an id, any other refusal "failed" with its code
// (logged "live_profiles.live_start_failed"). Every request emits "live_profiles://live_start"
// {game_id, game_name, outcome, platform, reason, via}. It keeps no state between requests.
//
// Lives on: any task; it holds no lock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "platform/events.hpp"
#include "qv/local_api/live_start.hpp"
#include "qv/tiktok_capture/capture_state.hpp"

namespace qv::app::live_profiles {

inline constexpr std::string_view kLiveStartEvent = "live_profiles://live_start";

// Live capture as the service sees it.
class LiveCapturePort {
 public:
  virtual ~LiveCapturePort() = default;
  [[nodiscard]] virtual tiktok_capture::CaptureState state() const = 0;
  // None when capture accepted the start; else its error code ("already_running", ...).
  [[nodiscard]] virtual boost::asio::awaitable<std::optional<std::string>> start() = 0;
};

struct LiveStartParts {
  std::shared_ptr<LiveCapturePort> capture;  // none: no capture service
  std::function<std::optional<std::string>()> current_live_id;
  std::function<bool()> allowed;  // the cached allow setting
  platform::UiEventSink& events;
};

class LiveStartService final : public local_api::LiveStarter {
 public:
  explicit LiveStartService(LiveStartParts parts) : parts_(std::move(parts)) {}
  [[nodiscard]] boost::asio::awaitable<local_api::LiveStartOutcome> start(local_api::LiveStartRequest request) override;

 private:
  [[nodiscard]] boost::asio::awaitable<local_api::LiveStartOutcome> decide(const local_api::LiveStartRequest& request);
  LiveStartParts parts_;
};

}  // namespace qv::app::live_profiles
