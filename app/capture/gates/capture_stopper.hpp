// capture/gates/capture_stopper.hpp - how the account gates stop a running capture.
//
// The capture service implements it: `stop_capture` ends the running session, if any, within the
// service's stop bound, and reports nothing.
//
// Lives on: any task.
#pragma once

#include <boost/asio/awaitable.hpp>

namespace qv::app::capture {

class CaptureStopper {
 public:
  virtual ~CaptureStopper() = default;
  [[nodiscard]] virtual boost::asio::awaitable<void> stop_capture() = 0;
};

}  // namespace qv::app::capture
