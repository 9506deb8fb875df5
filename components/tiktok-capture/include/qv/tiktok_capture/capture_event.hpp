// qv/tiktok_capture/capture_event.hpp - one message on the capture bus.
//
// Four kinds, in this order: a status snapshot, a live that started, a captured LiveEvent, a live
// that ended. The bus hands every subscriber the same immutable event (`SharedCaptureEvent`); a
// subscriber that needs to change it copies it.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "qv/text/ids.hpp"
#include "qv/tiktok_capture/capture_state.hpp"
#include "qv/tiktok_capture/capture_status.hpp"
#include "qv/tiktok_capture/live_info.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::tiktok_capture {

struct LiveStarted {
  LiveInfo live;
  friend bool operator==(const LiveStarted&, const LiveStarted&) = default;
};

struct LiveEnded {
  text::Uuid live_id;
  std::int64_t ended_at_ms = 0;  // Unix milliseconds
  EndReason reason = EndReason::UserStop;
  friend bool operator==(const LiveEnded&, const LiveEnded&) = default;
};

using CaptureEvent = std::variant<CaptureStatus, LiveStarted, tiktok_decoder::LiveEvent, LiveEnded>;
// One published event, shared by every subscriber that received it.
using SharedCaptureEvent = std::shared_ptr<const CaptureEvent>;

}  // namespace qv::tiktok_capture
