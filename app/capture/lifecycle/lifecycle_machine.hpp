// capture/lifecycle/lifecycle_machine.hpp - the decisions of one capture session, free of effects.
//
// `handle` takes one input with the monotonic time it was read at and returns the effects the
// runner must carry out, in order. Timers are fields: the login (300 s), cookie re-check (every
// 2 s), live re-check (every 30 s), connecting (20 s), frame-silence (60 s) and recovery deadlines
// are compared with the instant of each tick. Recovery after silence or a closed webcast socket
// looks the room up and reloads the page at once, looks the room up every 30 s, opens the live page
// again at 60, 120 and 180 s and counts Chrome as lost at 240 s; two consecutive "not live"
// answers during recovery end the live. Chrome may be relaunched three times between two frames;
// the fourth loss ends the session. In "idle" and "ended" only start and stop are read.
//
// The ownership outcome logs "capture.ownership.checked" (info; result) and
// "capture.ownership.rejected" (warning; result, code).
//
// Lives on: the capture runner's task; nobody else reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/lifecycle/lifecycle_effect.hpp"
#include "capture/lifecycle/lifecycle_input.hpp"
#include "qv/tiktok_capture/capture_state.hpp"
#include "qv/tiktok_capture/ownership.hpp"

namespace qv::app::capture {

inline constexpr std::int64_t kLoginTimeoutMs = 300'000;
inline constexpr std::int64_t kCookiePollMs = 2'000;
inline constexpr std::int64_t kLiveRecheckMs = 30'000;
inline constexpr std::int64_t kConnectingTimeoutMs = 20'000;
inline constexpr std::int64_t kFrameSilenceMs = 60'000;
inline constexpr std::int64_t kRecoveryRoomCheckMs = 30'000;
inline constexpr std::int64_t kRecoveryNavigateMs = 60'000;
inline constexpr std::uint8_t kRecoveryNavigations = 3;
inline constexpr std::int64_t kRelaunchDelayMs = 3'000;

class LifecycleMachine {
 public:
  // `unique_id` is the handle of an observer session (own sessions learn it from the ownership
  // check); `tiktok_origin` prefixes the live page's URL.
  LifecycleMachine(bool observer, std::optional<std::string> unique_id, std::string tiktok_origin);

  [[nodiscard]] std::vector<LifecycleEffect> handle(const LifecycleInput& input, std::int64_t now_ms);

  [[nodiscard]] tiktok_capture::CaptureState state() const noexcept { return state_; }
  [[nodiscard]] bool observer() const noexcept { return observer_; }
  [[nodiscard]] const std::optional<std::string>& unique_id() const noexcept { return unique_id_; }
  [[nodiscard]] const std::optional<tiktok_capture::TikTokAccount>& account() const noexcept { return account_; }
  [[nodiscard]] const std::optional<std::string>& last_error() const noexcept { return last_error_; }
  [[nodiscard]] const std::optional<tiktok_capture::OwnershipRecord>& ownership() const noexcept { return ownership_; }
  [[nodiscard]] bool no_session_warning() const noexcept { return no_session_warning_; }
  [[nodiscard]] std::uint8_t reconnect_attempt() const noexcept { return reconnect_attempt_; }
  [[nodiscard]] bool recovering() const noexcept { return recovery_room_check_.has_value(); }

 private:
  using Effects = std::vector<LifecycleEffect>;

  void on(const input::Start&, Effects& out);
  void on(const input::Launched&, Effects& out);
  void on(const input::LaunchFailed&, Effects& out);
  void on(const input::Cookies& in, Effects& out);
  void on(const input::Account& in, Effects& out);
  void on(const input::OwnershipContext& in, Effects& out);
  void on(const input::OwnershipDecided& in, Effects& out);
  void on(const input::Room& in, Effects& out);
  void on(const input::WsCreated&, Effects& out);
  void on(const input::Frame&, Effects& out);
  void on(const input::WsClosed&, Effects& out);
  void on(const input::Control& in, Effects& out);
  void on(const input::ChromeLost& in, Effects& out);
  void on(const input::Tick&, Effects& out);
  void on(const input::Stop&, Effects& out);

  void end(std::string text, std::optional<tiktok_capture::EndReason> reason, Effects& out);
  void enter_connecting(Effects& out);
  void room_lookup(Effects& out) const;
  void chrome_lost(bool crashed, Effects& out);
  void start_recovery(Effects& out);
  void recovery_tick(Effects& out);
  void accept(tiktok_capture::OwnershipRecord record, Effects& out);
  void reject(tiktok_capture::OwnershipRecord record, std::string code, Effects& out);
  void clear_deadlines();

  static bool passed(const std::optional<std::int64_t>& deadline, std::int64_t now) {
    return deadline.has_value() && now >= *deadline;
  }

  std::string tiktok_origin_;
  std::int64_t now_ = 0;  // the instant of the input being handled

  std::optional<std::string> unique_id_;
  std::optional<tiktok_capture::TikTokAccount> account_;
  std::optional<std::string> last_error_;
  std::optional<tiktok_capture::OwnershipRecord> ownership_;
  bool observer_ = false;
  bool no_session_warning_ = false;
  tiktok_capture::CaptureState state_ = tiktok_capture::CaptureState::Idle;
  std::uint8_t reconnect_attempt_ = 0;

  std::optional<std::int64_t> login_;
  std::optional<std::int64_t> cookie_poll_;
  std::optional<std::int64_t> live_recheck_;
  std::optional<std::int64_t> connecting_;
  std::optional<std::int64_t> frame_silence_;
  std::optional<std::int64_t> recovery_room_check_;  // set while recovery is in progress

  std::int64_t recovery_navigate_ = 0;
  std::uint8_t recovery_navigations_ = 0;
  std::uint8_t not_live_in_row_ = 0;
  bool room_known_ = false;
  bool frames_seen_ = false;
};

}  // namespace qv::app::capture
