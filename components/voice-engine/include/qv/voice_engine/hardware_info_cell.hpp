// qv/voice_engine/hardware_info_cell.hpp - the shared, once-probed hardware snapshot.
//
// The voice service and the voice pipeline each hold one: the first `get` runs the probe, callers
// arriving meanwhile wait for it, later ones read the stored value. It is never refreshed, so its
// free-memory figures describe the first use.
// Lives on: any thread (filled once behind std::call_once, then read without a lock).
#pragma once

#include "qv/voice_core/hardware_info.hpp"

#include <functional>
#include <mutex>
#include <utility>

namespace qv::voice_engine {

class HardwareInfoCell {
 public:
  explicit HardwareInfoCell(std::function<voice_core::HardwareInfo()> probe) : probe_(std::move(probe)) {}

  [[nodiscard]] const voice_core::HardwareInfo& get() {
    std::call_once(once_, [this] { value_ = probe_(); });
    return value_;
  }

 private:
  std::function<voice_core::HardwareInfo()> probe_;
  std::once_flag once_;
  voice_core::HardwareInfo value_;
};

}  // namespace qv::voice_engine
