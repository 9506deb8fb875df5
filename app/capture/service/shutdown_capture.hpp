// capture/service/shutdown_capture.hpp - the capture stop at exit and before an update install.
//
// Runs the service's stop as a task of its own and waits for it at most `bound_ms` (3 s unless the
// caller says otherwise); when the stop takes longer it is left to finish on its own and
// "capture.exit_stop_timeout" (warning) is written, so the exit goes on either way.
//
// Lives on: the calling task; the stop runs on the service's executor.
#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "capture/service/capture_service.hpp"

namespace qv::app::capture {

inline constexpr std::int64_t kShutdownStopBoundMs = 3'000;

[[nodiscard]] boost::asio::awaitable<void> shutdown_capture(CaptureService& service,
                                                           std::int64_t bound_ms = kShutdownStopBoundMs);

}  // namespace qv::app::capture
