// tests/voice_fixture.hpp - a voice port without a runtime behind it.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "voice/voice_port.hpp"

namespace qv::app::live_profiles::testing {

// A voice port without a runtime behind it: `running` decides whether `with_actions` succeeds
// (it never has a handle to call the function with); listeners are kept to be called by the test.
class FakeVoicePort final : public voice::VoicePort {
 public:
  bool running = false;
  int calls = 0;
  std::map<std::uint64_t, std::shared_ptr<const voice::VoiceListener>> listeners;

  std::expected<void, voice_core::VoiceError> with_actions(
      const std::function<void(const voice_runtime::ActionsHandle&)>&) override {
    ++calls;
    if (!running) return std::unexpected(voice_core::VoiceError(voice_core::Code::EngineInit, "sin motor"));
    return {};
  }
  std::uint64_t add_voice_listener(std::shared_ptr<const voice::VoiceListener> listener) override {
    listeners[++next_id_] = std::move(listener);
    return next_id_;
  }
  void remove_voice_listener(std::uint64_t id) override { listeners.erase(id); }
  std::expected<std::optional<voice::LiveVoiceApplied>, voice_core::VoiceError> apply_live_profile_voice(
      std::optional<voice::LiveProfileVoice>) override {
    return std::nullopt;
  }
  bool runtime_running() const override { return running; }
  void hear(const voice_runtime::ActionAnswer& event) {
    for (const auto& [id, listener] : listeners) (*listener)(event);
  }

 private:
  std::uint64_t next_id_ = 0;
};

}  // namespace qv::app::live_profiles::testing
