// qv/tiktok_capture/live_lifecycle.hpp - opening a live inside the pipeline (private to the component).
#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "qv/tiktok_capture/capture_pipeline.hpp"
#include "qv/log/log.hpp"
#include "qv/tiktok_decoder/normalizer.hpp"

namespace qv::tiktok_capture::detail {

inline constexpr qv::log::Target kCaptureLog{"capture"};

// Opens a live for a message of `room_id` at `time`: new live id, log record, counters reset,
// LiveStarted on the bus.
[[nodiscard]] boost::asio::awaitable<void> start_live(PipelineContext& context, std::uint64_t room_id,
                                                      tiktok_decoder::FrameTime time);

// Folds `event` into the live's counters and publishes it (moved into the one shared copy).
[[nodiscard]] boost::asio::awaitable<void> publish_event(PipelineContext& context, tiktok_decoder::LiveEvent& event);

}  // namespace qv::tiktok_capture::detail
