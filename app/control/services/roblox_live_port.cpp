// control/services/roblox_live_port.cpp - the slot the Roblox bridge fills with its live port.
#include "control/services/roblox_live_port.hpp"

#include <utility>

namespace qv::app::control {

void RobloxLiveSlot::set(std::shared_ptr<RobloxLivePort> port) {
  std::lock_guard lock(mutex_);
  port_ = std::move(port);
}

std::shared_ptr<RobloxLivePort> RobloxLiveSlot::get() const {
  std::lock_guard lock(mutex_);
  return port_;
}

}  // namespace qv::app::control
