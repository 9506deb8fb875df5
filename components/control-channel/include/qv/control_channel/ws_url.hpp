// qv/control_channel/ws_url.hpp - the WebSocket address of the control channel.
//
// "https://" becomes "wss://", "http://" becomes "ws://", anything else stays; then
// "/v1/agent/control" is appended. The base is not trimmed, so a trailing slash gives two.
//
// Lives on: any thread (pure function).
#pragma once

#include <string>
#include <string_view>

namespace qv::control_channel {

[[nodiscard]] std::string ws_url(std::string_view api_base);

}  // namespace qv::control_channel
