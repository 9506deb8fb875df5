// qv/tiktok_capture/capture_status.hpp - the snapshot of a capture session, and the view the UI is shown.
//
// `CaptureStatus` is what the capture runner publishes on the bus; the empty snapshot (state idle,
// nothing known, counters 0) stands for "no session yet". `CaptureStatusView::from` adds whether
// observer mode is allowed and the relaunch allowance (always 3) and turns the open live into text
// (live id as a hyphenated UUID, start time as RFC 3339 with "+00:00"). The view's JSON form has
// camelCase keys, every key always present, in this order: state, observer, uniqueId, account,
// live, counters, reconnectAttempt, maxReconnects, lastError, noSessionWarning, observerAllowed,
// ownership.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/tiktok_capture/capture_state.hpp"
#include "qv/tiktok_capture/live_info.hpp"
#include "qv/tiktok_capture/ownership.hpp"
#include "qv/tiktok_decoder/live_counters.hpp"

namespace qv::tiktok_capture {

struct CaptureStatus {
  std::optional<std::string> unique_id;
  std::optional<TikTokAccount> account;
  std::optional<LiveInfo> live;
  std::optional<std::string> last_error;
  std::optional<OwnershipRecord> ownership;
  tiktok_decoder::LiveCounters counters;
  bool observer = false;
  bool no_session_warning = false;
  CaptureState state = CaptureState::Idle;
  std::uint8_t reconnect_attempt = 0;  // Chrome relaunches since the last webcast frame

  friend bool operator==(const CaptureStatus&, const CaptureStatus&) = default;
};

// Chrome relaunches allowed between two webcast frames.
inline constexpr std::uint8_t kMaxReconnects = 3;

struct AccountView {
  std::string user_id;
  std::string unique_id;
  std::string nickname;
};
constexpr auto json_shape(std::type_identity<AccountView>) {
  return json::record<AccountView>("AccountView", json::field("userId", &AccountView::user_id),
                                   json::field("uniqueId", &AccountView::unique_id),
                                   json::field("nickname", &AccountView::nickname));
}

struct LiveView {
  std::string live_id;  // hyphenated lower-case UUID
  std::string room_id;
  std::string unique_id;
  bool observer = false;
  std::string started_at;  // RFC 3339, "+00:00", fraction only when not zero
};
constexpr auto json_shape(std::type_identity<LiveView>) {
  return json::record<LiveView>("LiveView", json::field("liveId", &LiveView::live_id),
                                json::field("roomId", &LiveView::room_id),
                                json::field("uniqueId", &LiveView::unique_id),
                                json::field("observer", &LiveView::observer),
                                json::field("startedAt", &LiveView::started_at));
}

struct OwnershipView {
  OwnershipResult result = OwnershipResult::Unavailable;
  std::optional<std::string> unique_id;
  std::optional<std::string> linked_unique_id;
  std::optional<std::string> presented_unique_id;
};
constexpr auto json_shape(std::type_identity<OwnershipView>) {
  return json::record<OwnershipView>("OwnershipView", json::field("result", &OwnershipView::result),
                                     json::field("uniqueId", &OwnershipView::unique_id),
                                     json::field("linkedUniqueId", &OwnershipView::linked_unique_id),
                                     json::field("presentedUniqueId", &OwnershipView::presented_unique_id));
}

struct CaptureStatusView {
  CaptureState state = CaptureState::Idle;
  bool observer = false;
  std::optional<std::string> unique_id;
  std::optional<AccountView> account;
  std::optional<LiveView> live;
  tiktok_decoder::LiveCounters counters;
  std::uint8_t reconnect_attempt = 0;
  std::uint8_t max_reconnects = kMaxReconnects;
  std::optional<std::string> last_error;
  bool no_session_warning = false;
  bool observer_allowed = false;
  std::optional<OwnershipView> ownership;

  [[nodiscard]] static CaptureStatusView from(const CaptureStatus& status, bool observer_allowed);
};
constexpr auto json_shape(std::type_identity<CaptureStatusView>) {
  return json::record<CaptureStatusView>(
      "CaptureStatusView", json::field("state", &CaptureStatusView::state),
      json::field("observer", &CaptureStatusView::observer), json::field("uniqueId", &CaptureStatusView::unique_id),
      json::field("account", &CaptureStatusView::account), json::field("live", &CaptureStatusView::live),
      json::field("counters", &CaptureStatusView::counters),
      json::field("reconnectAttempt", &CaptureStatusView::reconnect_attempt),
      json::field("maxReconnects", &CaptureStatusView::max_reconnects),
      json::field("lastError", &CaptureStatusView::last_error),
      json::field("noSessionWarning", &CaptureStatusView::no_session_warning),
      json::field("observerAllowed", &CaptureStatusView::observer_allowed),
      json::field("ownership", &CaptureStatusView::ownership));
}

}  // namespace qv::tiktok_capture
