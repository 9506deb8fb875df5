// capture/gates/capture_gate.hpp - the observer-mode switch and the admission of a capture start.
//
// Observer mode (capturing somebody else's live) is allowed only while the signed-in user's cloud
// flag "observer_mode" says so; the flags gate keeps the switch in step, and it is off until then.
// `admit` answers a start: one without a TikTok handle (an own-live start) is admitted, one with a
// handle only while the switch is on. Copies share one switch.
//
// Lives on: any thread; the switch is an atomic with sequentially consistent loads and stores.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace qv::app::capture {

enum class Admission : std::uint8_t { Admit, RefuseOwnLive, RefuseObserver };

class CaptureGate {
 public:
  CaptureGate() : allowed_(std::make_shared<std::atomic<bool>>(false)) {}

  [[nodiscard]] bool observer_allowed() const noexcept { return allowed_->load(); }
  void set_observer_allowed(bool allowed) const noexcept { allowed_->store(allowed); }

  [[nodiscard]] Admission admit(bool names_handle) const noexcept {
    if (!names_handle || observer_allowed()) return Admission::Admit;
    return Admission::RefuseObserver;
  }

 private:
  std::shared_ptr<std::atomic<bool>> allowed_;
};

}  // namespace qv::app::capture
