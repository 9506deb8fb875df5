// live_profiles/services/runtime_port.hpp - where the active profile and the speech timeout go.
//
// `RuntimePort` is the rules orchestrator's side as the live-profile services see it: the active
// profile (compiled, or none for no rules) and a rebuild with a new action-speech timeout.
// `KeptRuntime` is the port while no orchestrator runs in this build: it keeps the last profile
// and timeout handed to it, so that an orchestrator started later begins with them.
//
// Lives on: any thread; `KeptRuntime` guards its two values with a mutex held only for a swap.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "qv/live_actions/compiled_profile.hpp"

namespace qv::app::live_profiles {

class RuntimePort {
 public:
  virtual ~RuntimePort() = default;
  // Replaces the kept profile; none leaves the orchestrator without rules.
  virtual void set_profile(std::shared_ptr<const live_actions::CompiledProfile> profile) = 0;
  // Rebuilds the orchestrator with `tts_timeout_ms`; a failed rebuild keeps the running one.
  virtual void start(std::uint32_t tts_timeout_ms) = 0;
};

class KeptRuntime final : public RuntimePort {
 public:
  void set_profile(std::shared_ptr<const live_actions::CompiledProfile> profile) override {
    const std::lock_guard lock(mutex_);
    profile_ = std::move(profile);
  }
  void start(std::uint32_t tts_timeout_ms) override {
    const std::lock_guard lock(mutex_);
    tts_timeout_ms_ = tts_timeout_ms;
  }

  [[nodiscard]] std::shared_ptr<const live_actions::CompiledProfile> profile() const {
    const std::lock_guard lock(mutex_);
    return profile_;
  }
  [[nodiscard]] std::optional<std::uint32_t> tts_timeout_ms() const {
    const std::lock_guard lock(mutex_);
    return tts_timeout_ms_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const live_actions::CompiledProfile> profile_;
  std::optional<std::uint32_t> tts_timeout_ms_;
};

}  // namespace qv::app::live_profiles
