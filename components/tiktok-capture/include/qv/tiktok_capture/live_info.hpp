// qv/tiktok_capture/live_info.hpp - the live currently open in a capture session.
//
// Created when the first accepted webcast message of a live arrives; every LiveEvent of the live
// carries its live id.
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <string>

#include "qv/text/ids.hpp"

namespace qv::tiktok_capture {

struct LiveInfo {
  std::string room_id;  // decimal text; "0" when the first message named no room
  std::string unique_id;
  text::Uuid live_id;
  std::int64_t started_at_ms = 0;  // Unix milliseconds, the time of the frame that opened it
  bool observer = false;

  friend bool operator==(const LiveInfo&, const LiveInfo&) = default;
};

}  // namespace qv::tiktok_capture
