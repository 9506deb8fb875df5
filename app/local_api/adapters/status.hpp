// local_api/adapters/status.hpp - the live, capture and control-channel state the local API reports.
//
// The current live, its game sessions' game ids and its counters come from the live registry.
// The capture state comes from a closure (none: no capture session, read as idle): idle or ended
// is "disconnected", streaming "streaming", every other state "waiting". The control channel's
// status text comes from a closure: "connected_ws" is the WebSocket, "connected_long_poll" long
// polling, anything else offline.
//
// Lives on: any thread; each call takes the registry's or a service's lock for one copy.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "control/services/live_registry.hpp"
#include "qv/local_api/ports.hpp"
#include "qv/tiktok_capture/capture_state.hpp"

namespace qv::app::local_api {

using CaptureStateSource = std::function<std::optional<tiktok_capture::CaptureState>()>;
using ControlStatusSource = std::function<std::string()>;

[[nodiscard]] qv::local_api::TiktokState tiktok_state_of(std::optional<tiktok_capture::CaptureState> state);
[[nodiscard]] qv::local_api::ControlTransport control_transport_of(std::string_view status);

class RegistryStatus final : public qv::local_api::LivePort {
 public:
  RegistryStatus(std::shared_ptr<control::LiveRegistry> registry, CaptureStateSource capture,
                 ControlStatusSource control)
      : registry_(std::move(registry)), capture_(std::move(capture)), control_(std::move(control)) {}

  [[nodiscard]] std::optional<qv::local_api::CurrentLive> current_live() const override;
  [[nodiscard]] qv::local_api::TiktokState tiktok_state() const override;
  [[nodiscard]] qv::local_api::ControlTransport control_transport() const override;
  [[nodiscard]] std::vector<text::Uuid> live_game_ids() const override;
  [[nodiscard]] std::optional<qv::local_api::LiveCounters> live_counters() const override;

 private:
  std::shared_ptr<control::LiveRegistry> registry_;
  CaptureStateSource capture_;
  ControlStatusSource control_;
};

}  // namespace qv::app::local_api
