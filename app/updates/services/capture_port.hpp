// updates/services/capture_port.hpp - live capture as the update installation sees it.
//
// Before an install replaces the agent, `stop` stops a running capture (waiting at most 3 s) and
// tells the request it was started with; after a failed install `start` starts it again with that
// request. The agent implements it over its capture service.
//
// Lives on: any thread.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "capture/service/capture_service.hpp"
#include "updates/services/plugin_backend.hpp"

namespace qv::app::updates {

class CapturePort {
 public:
  virtual ~CapturePort() = default;
  [[nodiscard]] virtual boost::asio::awaitable<StoppedCapture> stop() = 0;
  // A refused start is logged by the implementation.
  [[nodiscard]] virtual boost::asio::awaitable<void> start(capture::StartCaptureRequest request) = 0;
};

}  // namespace qv::app::updates
