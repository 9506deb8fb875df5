// control/services/roblox_live_port.hpp - which live the control channel reported, for the Roblox bridge.
//
// The bridge only trusts a live once the server has acknowledged it: the hello the server answers
// with "hello" and each summary it answers with "summary.ack". The channel therefore tells the
// bridge the live of every hello and summary it sends, in send order, through this port. The
// bridge's start-up step fills the slot; until then the calls go nowhere.
//
// Lives on: `RobloxLivePort` is called from the control client's task; `RobloxLiveSlot` any
// thread (a mutex guards the copy of the reference).
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "qv/text/ids.hpp"

namespace qv::app::control {

class RobloxLivePort {
 public:
  virtual ~RobloxLivePort() = default;
  // The live of a hello about to be sent; none when it reports no live.
  virtual void set_hello_live(std::optional<text::Uuid> live_id) = 0;
  // The live of a summary about to be sent; none when it reports no live.
  virtual void push_summary_live(std::optional<text::Uuid> live_id) = 0;
};

class RobloxLiveSlot {
 public:
  void set(std::shared_ptr<RobloxLivePort> port);
  [[nodiscard]] std::shared_ptr<RobloxLivePort> get() const;

 private:
  mutable std::mutex mutex_;  // guards port_ for the copy of the reference
  std::shared_ptr<RobloxLivePort> port_;
};

}  // namespace qv::app::control
