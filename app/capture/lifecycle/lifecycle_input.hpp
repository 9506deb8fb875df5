// capture/lifecycle/lifecycle_input.hpp - one input of a capture session's state machine.
//
// Kinds in this order: start, launched, launch_failed, cookies, account, ownership_context,
// ownership_decided, room, ws_created, frame, ws_closed, control, chrome_lost, tick, stop. The
// kind's name is the `reason` of the state-change log.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "capture/lifecycle/probe_results.hpp"
#include "capture/runner/ownership_port.hpp"

namespace qv::app::capture {

namespace input {
struct Start {};
struct Launched {};
struct LaunchFailed {};
struct Cookies {
  bool has_session = false;
};
struct Account {
  AccountProbe probe;
};
struct OwnershipContext {
  LinkContext context;
};
struct OwnershipDecided {
  std::optional<std::string> manual_unique_id;  // of the link context read with the decision
  OwnershipDecision decision;
};
struct Room {
  RoomResult result;
};
struct WsCreated {};
struct Frame {};
struct WsClosed {};
struct Control {
  std::uint8_t action = 0;
};
struct ChromeLost {
  bool crashed = false;
};
struct Tick {};
struct Stop {};
}  // namespace input

using LifecycleInput =
    std::variant<input::Start, input::Launched, input::LaunchFailed, input::Cookies, input::Account,
                 input::OwnershipContext, input::OwnershipDecided, input::Room, input::WsCreated, input::Frame,
                 input::WsClosed, input::Control, input::ChromeLost, input::Tick, input::Stop>;

// "start", "launched", ..., "stop".
[[nodiscard]] std::string_view input_name(const LifecycleInput& input) noexcept;

}  // namespace qv::app::capture
