// qv/tiktok_capture/cdp_event.hpp - one DevTools Protocol event as the capture runner receives it.
//
// Lives on: any thread (plain value).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "qv/json/value.hpp"
#include "qv/tiktok_decoder/frame.hpp"

namespace qv::tiktok_capture {

struct CdpEvent {
  std::string method;                     // "Network.webSocketFrameReceived", ...
  std::optional<std::string> session_id;  // absent for browser-level events
  json::Value params;                     // null when the message had none
  // A binary WebSocket frame's payload, already decoded by the DevTools client's reader
  // (`FrameDecoder`); absent for every other event and for frames left to the pipeline.
  std::shared_ptr<const tiktok_decoder::DecodedFrame> frame{};
};

}  // namespace qv::tiktok_capture
