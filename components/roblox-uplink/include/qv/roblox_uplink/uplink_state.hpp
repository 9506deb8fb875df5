// qv/roblox_uplink/uplink_state.hpp - whether a game receives events, and why not.
//
// Stored as its text in `roblox_outbox_state.state`; any other stored text is refused.
//
// Lives on: any thread (plain values).
// Errors: qv::roblox_uplink::UplinkError (UnknownState) from `parse_uplink_state`.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "qv/roblox_uplink/error.hpp"

namespace qv::roblox_uplink {

// Values are only ever appended.
enum class UplinkState : std::uint8_t {
  Active,           // "active": the game receives events
  PausedInactive,   // "paused_inactive": the game is not visible or its session is gone
  PausedForbidden,  // "paused_forbidden": the cloud refused the agent
};

[[nodiscard]] std::string_view state_name(UplinkState state) noexcept;
[[nodiscard]] std::expected<UplinkState, UplinkError> parse_uplink_state(std::string_view text);

}  // namespace qv::roblox_uplink
