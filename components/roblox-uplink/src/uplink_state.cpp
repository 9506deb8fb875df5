// roblox_uplink/src/uplink_state.cpp - a game state's stored text.
#include "qv/roblox_uplink/uplink_state.hpp"

#include <string>

namespace qv::roblox_uplink {

// parse_uplink_state matches against these texts, so an edit here also changes which stored texts
// can be read back.
std::string_view state_name(UplinkState state) noexcept {
  switch (state) {
    case UplinkState::Active:
      return "active";
    case UplinkState::PausedInactive:
      return "paused_inactive";
    case UplinkState::PausedForbidden:
      return "paused_forbidden";
  }
  return "active";
}

// The match is exact: "Active" or an empty text yields UnknownState, with the text copied into the
// error.
std::expected<UplinkState, UplinkError> parse_uplink_state(std::string_view text) {
  for (const UplinkState state : {UplinkState::Active, UplinkState::PausedInactive, UplinkState::PausedForbidden}) {
    if (state_name(state) == text) return state;
  }
  return std::unexpected(UplinkError{Code::UnknownState, std::string(text)});
}

}  // namespace qv::roblox_uplink
