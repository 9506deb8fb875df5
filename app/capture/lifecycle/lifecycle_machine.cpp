// capture/lifecycle/lifecycle_machine.cpp - the transition table of a capture session.
#include "capture/lifecycle/lifecycle_machine.hpp"

#include <iterator>
#include <utility>
#include <variant>

#include "qv/log/log.hpp"

namespace qv::app::capture {
namespace {

using tiktok_capture::CaptureState;
using tiktok_capture::EndReason;
using tiktok_capture::OwnershipRecord;
using tiktok_capture::OwnershipResult;

// Sends each input to the `on` overload for its type, which checks `state_` and then either
// ignores the input or changes state and appends effects. An own session runs from launch through
// cookies, account and ownership decision to `accept`, which learns the handle and looks the room
// up; an observer goes from the cookie or account answer straight to the lookup. A room answer
// leads to `enter_connecting`, and the first frame to Streaming. Deadlines are absolute times
// computed from `now_` and compared only on a tick. Whatever finishes a session passes through
// `end`, and a lost browser through `chrome_lost`.
constexpr log::Target kLog{"capture"};

// Merges several lambdas into one callable for `std::visit`. The using-declaration puts all their
// call operators into one overload set, and an alternative that no lambda accepts fails to
// compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

bool in_live_states(CaptureState state) { return tiktok_capture::decodes_frames(state); }

// States in which a room answer decides how to go on. CheckingSession belongs here because
// observers and manually linked accounts look the room up without leaving it.
bool preparing(CaptureState state) {
  return state == CaptureState::CheckingSession || state == CaptureState::NeedsLogin ||
         state == CaptureState::VerifyingOwnership;
}

}  // namespace

std::string_view input_name(const LifecycleInput& input) noexcept {
  // Indexed by the variant's alternative, so the names must stand in the order of
  // `LifecycleInput`. The assertion below catches a missing name but not two swapped ones.
  static constexpr std::string_view kNames[] = {
      "start", "launched", "launch_failed", "cookies", "account", "ownership_context", "ownership_decided", "room",
      "ws_created", "frame", "ws_closed", "control", "chrome_lost", "tick", "stop"};
  static_assert(std::size(kNames) == std::variant_size_v<LifecycleInput>);
  return kNames[input.index()];
}

LifecycleMachine::LifecycleMachine(bool observer, std::optional<std::string> unique_id, std::string tiktok_origin)
    : tiktok_origin_(std::move(tiktok_origin)), unique_id_(std::move(unique_id)), observer_(observer) {}

std::vector<LifecycleEffect> LifecycleMachine::handle(const LifecycleInput& input, std::int64_t now_ms) {
  Effects out;
  // Must be set before the dispatch, since the handlers compute their new deadlines from it.
  now_ = now_ms;
  const bool finished = state_ == CaptureState::Idle || state_ == CaptureState::Ended;
  const bool start_or_stop = std::holds_alternative<input::Start>(input) || std::holds_alternative<input::Stop>(input);
  // Drops late answers to effects issued before the end. Handlers rely on this: `LaunchFailed`,
  // for one, would otherwise end an idle session.
  if (finished && !start_or_stop) return out;
  std::visit([&](const auto& in) { on(in, out); }, input);
  return out;
}

void LifecycleMachine::on(const input::Start&, Effects& out) {
  // A start in Ended gets past `handle` but is ignored here; a stop must first bring the machine
  // back to Idle.
  if (state_ != CaptureState::Idle) return;
  state_ = CaptureState::Launching;
  out.emplace_back(effect::Launch{});
}

void LifecycleMachine::on(const input::Launched&, Effects& out) {
  // Once a room lookup has been answered, a relaunched browser skips the cookie and ownership
  // checks and reopens the live page. Attach comes before the Navigate that `enter_connecting`
  // appends.
  if (state_ == CaptureState::Reconnecting && room_known_) {
    out.emplace_back(effect::Attach{});
    enter_connecting(out);
    return;
  }
  if (state_ != CaptureState::Launching && state_ != CaptureState::Reconnecting) return;
  state_ = CaptureState::CheckingSession;
  out.emplace_back(effect::Attach{});
  out.emplace_back(effect::CheckCookies{});
}

void LifecycleMachine::on(const input::LaunchFailed&, Effects& out) {
  if (state_ == CaptureState::Reconnecting) {
    // A relaunch that fails counts as one more loss, so it uses up the same limited number of
    // attempts.
    chrome_lost(false, out);
    return;
  }
  end("launch_failed", EndReason::LaunchFailed, out);
}

void LifecycleMachine::on(const input::Cookies& in, Effects& out) {
  if (in.has_session) {
    if (state_ == CaptureState::CheckingSession || state_ == CaptureState::NeedsLogin) {
      out.emplace_back(effect::AccountProbe{});
    }
    return;
  }
  // While waiting for a login, missing cookies are the expected answer; the next tick that is due
  // asks again.
  if (state_ != CaptureState::CheckingSession) return;
  if (observer_) {
    no_session_warning_ = true;
    // The state stays CheckingSession until the room answer arrives, which `preparing` allows for.
    room_lookup(out);
    return;
  }
  out.emplace_back(effect::OwnershipContext{});
}

void LifecycleMachine::on(const input::Account& in, Effects& out) {
  if (state_ != CaptureState::CheckingSession && state_ != CaptureState::NeedsLogin) return;
  const auto* account = std::get_if<tiktok_capture::TikTokAccount>(&in.probe);
  const bool no_session = std::holds_alternative<ProbeNoSession>(in.probe);
  if (observer_) {
    if (account != nullptr) account_ = *account;
    // Assigned rather than only set, so a probe that finds an account clears an earlier warning.
    no_session_warning_ = no_session;
    room_lookup(out);
    return;
  }
  if (account != nullptr) {
    state_ = CaptureState::VerifyingOwnership;
    account_ = *account;
    login_.reset();
    cookie_poll_.reset();
    out.emplace_back(effect::OwnershipDecide{*account});
    return;
  }
  if (no_session) {
    // In NeedsLogin the same answer changes nothing: the login page stays open and polling goes on
    // until the timeout.
    if (state_ == CaptureState::CheckingSession) out.emplace_back(effect::OwnershipContext{});
    return;
  }
  // Only an unreadable probe gets this far. Without an `EndReason`, no live end is published.
  end("account_unreadable", std::nullopt, out);
}

void LifecycleMachine::on(const input::OwnershipContext& in, Effects& out) {
  if (state_ != CaptureState::CheckingSession || observer_) return;
  if (in.context.manual_unique_id) {
    no_session_warning_ = true;
    accept(OwnershipRecord{OwnershipResult::ManualUnverified, in.context.manual_unique_id, {}, {}}, out);
    return;
  }
  state_ = CaptureState::NeedsLogin;
  // Opened at 1,000 ms, the login first has its cookies checked at 3,000 ms and times out at
  // 301,000 ms.
  login_ = now_ + kLoginTimeoutMs;
  cookie_poll_ = now_ + kCookiePollMs;
  out.emplace_back(effect::OpenLogin{});
}

void LifecycleMachine::on(const input::OwnershipDecided& in, Effects& out) {
  if (state_ != CaptureState::VerifyingOwnership || observer_) return;
  std::visit(Overloaded{
                 [&](const OwnershipDecision::Verified& verified) {
                   accept(OwnershipRecord{verified.result, verified.unique_id, {}, {}}, out);
                 },
                 [&](const OwnershipDecision::Mismatch& mismatch) {
                   // A manually linked handle outweighs the mismatch, but the record is marked as
                   // unverified.
                   if (in.manual_unique_id) {
                     accept(OwnershipRecord{OwnershipResult::ManualUnverified, in.manual_unique_id, {}, {}}, out);
                     return;
                   }
                   reject(OwnershipRecord{OwnershipResult::Mismatch, std::nullopt, mismatch.linked_unique_id,
                                          mismatch.presented_unique_id},
                          "ownership_mismatch", out);
                 },
                 [&](const OwnershipDecision::Taken&) {
                   reject(OwnershipRecord{OwnershipResult::Taken, {}, {}, {}}, "link_tiktok_taken", out);
                 },
                 [&](const OwnershipDecision::Unavailable&) {
                   reject(OwnershipRecord{OwnershipResult::Unavailable, {}, {}, {}}, "ownership_unavailable", out);
                 },
             },
             in.decision.value);
}

void LifecycleMachine::on(const input::Room& in, Effects& out) {
  const RoomResult::Kind kind = in.result.kind;
  const bool live_or_error = kind == RoomResult::Kind::Live || kind == RoomResult::Kind::Error;
  if (recovering()) {
    if (kind != RoomResult::Kind::NotLive) {
      // Only consecutive answers count: NotLive, Error, NotLive leaves the counter at 1 and
      // recovery goes on. NotFound resets it too.
      not_live_in_row_ = 0;
      return;
    }
    if (++not_live_in_row_ >= 2) end("live_ended", EndReason::LiveEnded, out);
    return;
  }
  if (preparing(state_)) {
    room_known_ = true;
    // A failed lookup is treated like a live room: the page is opened, and the connecting deadline
    // catches a room that is not there.
    if (live_or_error) {
      enter_connecting(out);
    } else if (observer_) {
      end("not_live", EndReason::NotLive, out);
    } else {
      // NotLive and NotFound both end an observer session above, while an own session waits and
      // asks again every 30 seconds.
      state_ = CaptureState::WaitingForLive;
      live_recheck_ = now_ + kLiveRecheckMs;
    }
    return;
  }
  if (state_ == CaptureState::WaitingForLive && live_or_error) enter_connecting(out);
}

void LifecycleMachine::on(const input::WsCreated&, Effects&) {
  // A new socket does not finish a recovery; only a frame proves that data flows again. Outside
  // recovery it swaps the connecting limit for the longer frame-silence limit.
  if (state_ != CaptureState::Connecting || recovering()) return;
  connecting_.reset();
  frame_silence_ = now_ + kFrameSilenceMs;
}

void LifecycleMachine::on(const input::Frame&, Effects&) {
  if (!in_live_states(state_)) return;
  frames_seen_ = true;
  frame_silence_ = now_ + kFrameSilenceMs;
  connecting_.reset();
  // Clearing this ends a recovery, because `recovering()` only tests whether it is set. The next
  // line restores the full number of relaunches.
  recovery_room_check_.reset();
  reconnect_attempt_ = 0;
  // A paused session stays paused when frames arrive; a control input has to resume it.
  if (state_ == CaptureState::Connecting) state_ = CaptureState::Streaming;
}

void LifecycleMachine::on(const input::WsClosed&, Effects& out) {
  if (in_live_states(state_) && !recovering()) start_recovery(out);
}

void LifecycleMachine::on(const input::Control& in, Effects& out) {
  if (!in_live_states(state_)) return;
  if (in.action == 2 || in.action == 3) {
    end("live_ended", EndReason::LiveEnded, out);
    return;
  }
  // Only 0 pauses. Any other value that gets here, 1 or 7 alike, means Streaming.
  state_ = in.action == 0 ? CaptureState::Paused : CaptureState::Streaming;
}

void LifecycleMachine::on(const input::ChromeLost& in, Effects& out) {
  if (state_ == CaptureState::Launching) return;
  chrome_lost(in.crashed, out);
}

void LifecycleMachine::on(const input::Tick&, Effects& out) {
  switch (state_) {
    case CaptureState::NeedsLogin:
      // The timeout is tested first, so it wins when both are due. The poll moves on from its old
      // deadline, not from now: due at 2,000 and seen at 2,500, it is next due at 4,000.
      if (passed(login_, now_)) {
        end("login_timeout", EndReason::LoginTimeout, out);
      } else if (passed(cookie_poll_, now_)) {
        *cookie_poll_ += kCookiePollMs;
        out.emplace_back(effect::CheckCookies{});
      }
      return;
    case CaptureState::WaitingForLive:
      if (passed(live_recheck_, now_)) {
        *live_recheck_ += kLiveRecheckMs;
        room_lookup(out);
      }
      return;
    case CaptureState::Connecting:
    case CaptureState::Streaming:
    case CaptureState::Paused:
      // `start_recovery` clears the two ordinary deadlines, so during a recovery only its own
      // schedule is followed.
      if (recovering()) {
        recovery_tick(out);
      } else if (passed(connecting_, now_) || passed(frame_silence_, now_)) {
        start_recovery(out);
      }
      return;
    default:
      return;
  }
}

void LifecycleMachine::on(const input::Stop&, Effects& out) {
  if (state_ == CaptureState::Idle) return;
  // `end` leaves the state at Ended, so Idle must be set afterwards. A session already ended gets
  // no second Close.
  if (state_ != CaptureState::Ended) end("user_stop", EndReason::UserStop, out);
  state_ = CaptureState::Idle;
}

void LifecycleMachine::end(std::string text, std::optional<EndReason> reason, Effects& out) {
  clear_deadlines();
  state_ = CaptureState::Ended;
  last_error_ = std::move(text);
  // Read and cleared in one step: a session that never received a frame publishes no end, and the
  // next session starts without the flag.
  const bool had_frames = std::exchange(frames_seen_, false);
  if (reason && had_frames) out.emplace_back(effect::PublishLiveEnded{*reason});
  out.emplace_back(effect::Close{});
}

void LifecycleMachine::enter_connecting(Effects& out) {
  state_ = CaptureState::Connecting;
  connecting_ = now_ + kConnectingTimeoutMs;
  // Silence is not measured until the socket exists; `WsCreated` or the first frame sets this
  // deadline.
  frame_silence_.reset();
  recovery_room_check_.reset();
  out.emplace_back(effect::Navigate{tiktok_origin_ + "/@" + unique_id_.value_or("") + "/live"});
}

void LifecycleMachine::room_lookup(Effects& out) const {
  if (unique_id_) out.emplace_back(effect::RoomLookup{*unique_id_});
}

void LifecycleMachine::chrome_lost(bool crashed, Effects& out) {
  // The counter is 0, 1 and 2 at the first three losses, which relaunch as attempts 1, 2 and 3.
  // The fourth finds 3 and ends the session, unless a frame has reset the counter.
  if (reconnect_attempt_ > 2) {
    if (crashed) {
      end("chrome_crashed", EndReason::ChromeCrashed, out);
    } else {
      end("browser_closed", EndReason::BrowserClosed, out);
    }
    return;
  }
  clear_deadlines();
  ++reconnect_attempt_;
  state_ = CaptureState::Reconnecting;
  out.emplace_back(effect::Relaunch{kRelaunchDelayMs, reconnect_attempt_});
}

void LifecycleMachine::start_recovery(Effects& out) {
  connecting_.reset();
  frame_silence_.reset();
  // From here on `recovering()` is true, so further socket closes do not restart the schedule.
  recovery_room_check_ = now_ + kRecoveryRoomCheckMs;
  recovery_navigate_ = now_ + kRecoveryNavigateMs;
  recovery_navigations_ = 0;
  not_live_in_row_ = 0;
  room_lookup(out);
  out.emplace_back(effect::PageReload{});
}

void LifecycleMachine::recovery_tick(Effects& out) {
  if (passed(recovery_room_check_, now_)) {
    *recovery_room_check_ += kRecoveryRoomCheckMs;
    room_lookup(out);
  }
  // Started at 0 ms, the page is reopened at 60,000, 120,000 and 180,000; at 240,000 the count is
  // 3 and the browser is given up as lost.
  if (now_ < recovery_navigate_) return;
  if (recovery_navigations_ >= kRecoveryNavigations) {
    chrome_lost(false, out);
    return;
  }
  // Counted from now, unlike the room check, so a late tick delays the later steps as well.
  recovery_navigate_ = now_ + kRecoveryNavigateMs;
  ++recovery_navigations_;
  // Navigates directly because `enter_connecting` would clear the recovery deadline and so end the
  // recovery.
  out.emplace_back(effect::Navigate{tiktok_origin_ + "/@" + unique_id_.value_or("") + "/live"});
}

void LifecycleMachine::accept(OwnershipRecord record, Effects& out) {
  kLog.info("capture.ownership.checked", {{"result", tiktok_capture::as_str(record.result)}});
  // Copied before the record is moved away, and before `room_lookup`, which appends nothing
  // without a handle. The state is left for the room answer to change.
  unique_id_ = record.unique_id;
  ownership_ = std::move(record);
  login_.reset();
  cookie_poll_.reset();
  room_lookup(out);
}

void LifecycleMachine::reject(OwnershipRecord record, std::string code, Effects& out) {
  kLog.warn("capture.ownership.rejected", {{"result", tiktok_capture::as_str(record.result)}, {"code", code}});
  ownership_ = std::move(record);
  // Passing no reason means a refused account publishes no live end; the stored record stays
  // readable afterwards.
  end(std::move(code), std::nullopt, out);
}

// Also ends a recovery. `recovery_navigate_` can keep its old value, as it is read only during a
// recovery and `start_recovery` sets it anew.
void LifecycleMachine::clear_deadlines() {
  login_.reset();
  cookie_poll_.reset();
  live_recheck_.reset();
  connecting_.reset();
  frame_silence_.reset();
  recovery_room_check_.reset();
}

}  // namespace qv::app::capture
