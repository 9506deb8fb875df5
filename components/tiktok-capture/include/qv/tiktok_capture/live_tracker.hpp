// qv/tiktok_capture/live_tracker.hpp - the per-session live state the capture pipeline works on.
//
// The normaliser's per-live memory (recent ids, streaks, viewer counts, unknown methods), the open
// live, the room the runner expects, the live's counters, and the pipeline's per-frame flags. A
// fresh tracker is made for every capture session.
//
// Lives on: the capture runner's task (lent to the pipeline; never shared).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/text/ids.hpp"
#include "qv/tiktok_capture/live_info.hpp"
#include "qv/tiktok_decoder/live_counters.hpp"
#include "qv/tiktok_decoder/normalizer.hpp"

namespace qv::tiktok_capture {

struct LiveTracker {
  // `cloud_base_url` prefixes the default avatar and gift picture links; `unique_id` is the handle
  // being captured. `ids` makes event, viewer and live ids (version 7).
  LiveTracker(std::string_view cloud_base_url, std::string unique_id, bool observer,
              const text::UuidGenerator& ids = text::UuidGenerator());

  tiktok_decoder::MessageNormalizer normalizer;
  text::UuidGenerator live_ids;
  std::string unique_id;
  bool observer = false;
  std::optional<LiveInfo> open_live;
  std::optional<std::string> current_room;  // the room the runner learned from the room lookup
  tiktok_decoder::LiveCounters counters;
  std::uint64_t foreign_room_count = 0;
  bool frame_seen = false;  // the frame being handled held a message of the live
};

}  // namespace qv::tiktok_capture
