// tests/voice_fixture.hpp - a voice port over a real actions pipeline whose lanes do not run.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/voice_runtime/actions/actions_shared.hpp"
#include "voice/voice_port.hpp"

namespace qv::app::live_profiles::testing {

// The actions pipeline's shared state with its fast lane as a queue the test reads: what a request
// posted shows in `jobs`, what it did to the ticket table in `state`.
struct ActionsProbe {
  voice_runtime::OutputArbiter arbiter;
  async::SystemClock clock;
  std::shared_ptr<voice_runtime::ActionsShared> shared =
      std::make_shared<voice_runtime::ActionsShared>(voice_runtime::ActionsContext{}, arbiter, nullptr, clock);
  async::QueueReceiver<voice_runtime::FastJob> fast = [this] {
    auto [tx, rx] = async::unbounded<voice_runtime::FastJob>();
    shared->fast_lane = std::move(tx);
    return std::move(rx);
  }();
  voice_runtime::ActionsHandle handle{shared};

  // "sound <ticket & 0xffff> <path> <volume> decode|play" and "warm", in the order posted.
  std::vector<std::string> jobs() {
    std::vector<std::string> out;
    while (auto job = fast.try_recv()) {
      if (const auto* sound = std::get_if<voice_runtime::fast_job::Sound>(&*job)) {
        out.push_back("sound " + std::to_string(sound->ticket & 0xffff) + " " + sound->path + " " +
                      std::to_string(sound->volume).substr(0, 4) + (sound->prepare_only ? " decode" : " play"));
      } else if (std::holds_alternative<voice_runtime::fast_job::Warm>(*job)) {
        out.emplace_back("warm");
      } else {
        out.emplace_back("other");
      }
    }
    return out;
  }
  // Puts a ticket on the output, as a playing sound.
  void play(std::uint64_t ticket) {
    const std::lock_guard lock(shared->tickets_mutex);
    shared->tickets[ticket] =
        voice_runtime::ticket::Playing{voice_runtime::CancelFlag{}, voice_runtime::ActionSlot::acquire(arbiter)};
  }
  // "none", "pending", "pending duck" (with a policy), "ready" or "playing".
  std::string state(std::uint64_t ticket) {
    const std::lock_guard lock(shared->tickets_mutex);
    const auto found = shared->tickets.find(ticket);
    if (found == shared->tickets.end()) return "none";
    if (const auto* pending = std::get_if<voice_runtime::ticket::Pending>(&found->second)) {
      return pending->policy == voice_runtime::QueuePolicy::Duck ? "pending duck" : "pending";
    }
    return std::holds_alternative<voice_runtime::ticket::Ready>(found->second) ? "ready" : "playing";
  }
};

// A voice port: `running` decides whether `with_actions` succeeds; it then calls the function with
// the probe's handle when there is a probe. Profile voices laid are kept in `applied`; listeners
// are kept to be called by the test.
class FakeVoicePort final : public voice::VoicePort {
 public:
  bool running = false;
  int calls = 0;
  std::shared_ptr<ActionsProbe> actions;
  std::optional<voice_core::VoiceError> apply_error;
  std::vector<std::optional<voice::LiveProfileVoice>> applied;
  std::map<std::uint64_t, std::shared_ptr<const voice::VoiceListener>> listeners;

  std::expected<void, voice_core::VoiceError> with_actions(
      const std::function<void(const voice_runtime::ActionsHandle&)>& fn) override {
    ++calls;
    if (!running) return std::unexpected(voice_core::VoiceError(voice_core::Code::EngineInit, "sin motor"));
    if (actions) fn(actions->handle);
    return {};
  }
  std::uint64_t add_voice_listener(std::shared_ptr<const voice::VoiceListener> listener) override {
    listeners[++next_id_] = std::move(listener);
    return next_id_;
  }
  void remove_voice_listener(std::uint64_t id) override { listeners.erase(id); }
  std::expected<std::optional<voice::LiveVoiceApplied>, voice_core::VoiceError> apply_live_profile_voice(
      std::optional<voice::LiveProfileVoice> profile) override {
    applied.push_back(std::move(profile));
    if (apply_error) return std::unexpected(*apply_error);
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
