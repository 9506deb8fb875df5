// qv/tiktok_capture/cdp_event.hpp - one DevTools Protocol event as the capture runner receives it.
//
// Lives on: any thread (plain value).
#pragma once

#include <optional>
#include <string>

#include "qv/json/value.hpp"

namespace qv::tiktok_capture {

struct CdpEvent {
  std::string method;                     // "Network.webSocketFrameReceived", ...
  std::optional<std::string> session_id;  // absent for browser-level events
  json::Value params;                     // null when the message had none
};

}  // namespace qv::tiktok_capture
