// local_api/adapters/status.cpp - the status the local API reports, from the agent's services.
#include "local_api/adapters/status.hpp"

namespace qv::app::local_api {

using qv::local_api::ControlTransport;
using qv::local_api::TiktokState;
using tiktok_capture::CaptureState;

TiktokState tiktok_state_of(std::optional<CaptureState> state) {
  if (!state || *state == CaptureState::Idle || *state == CaptureState::Ended) return TiktokState::Disconnected;
  if (*state == CaptureState::Streaming) return TiktokState::Streaming;
  return TiktokState::Waiting;
}

ControlTransport control_transport_of(std::string_view status) {
  if (status == "connected_ws") return ControlTransport::Websocket;
  if (status == "connected_long_poll") return ControlTransport::LongPoll;
  return ControlTransport::Offline;
}

std::optional<qv::local_api::CurrentLive> RegistryStatus::current_live() const {
  std::optional<control::LiveRecord> live = registry_->current_live();
  if (!live) return std::nullopt;
  return qv::local_api::CurrentLive{live->live_id, live->started_at_ms, std::move(live->room_id),
                                    std::move(live->unique_id), live->observer};
}

TiktokState RegistryStatus::tiktok_state() const { return tiktok_state_of(capture_ ? capture_() : std::nullopt); }

ControlTransport RegistryStatus::control_transport() const {
  return control_transport_of(control_ ? control_() : std::string());
}

std::vector<text::Uuid> RegistryStatus::live_game_ids() const {
  std::vector<text::Uuid> ids;
  for (const control::GameSessionRecord& session : registry_->game_sessions()) ids.push_back(session.game_id);
  return ids;
}

std::optional<qv::local_api::LiveCounters> RegistryStatus::live_counters() const {
  const control::SummarySnapshot snapshot = registry_->summary_snapshot();
  if (!snapshot.live_id) return std::nullopt;
  return snapshot.counters;
}

}  // namespace qv::app::local_api
