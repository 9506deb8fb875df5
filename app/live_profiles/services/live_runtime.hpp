// live_profiles/services/live_runtime.hpp - the owner of the rules orchestrator.
//
// `LiveRuntime` holds the running orchestrator (none while none could be built), the profile and
// the live id it was last given (replayed to an orchestrator built later), the input backend the
// runtime commands ask about the front application and the permission, the test signal and the
// test-mode period, and the sender of the "live-voice" queue. It is the `RuntimePort` of the
// profile services and the `LiveFeed` of the capture bridge. Every profile handed to it (or none)
// posts an Apply of its voice part to the live-voice queue; every armed live and every switch to
// test mode posts a Prime. A rebuild (`start`) builds the new orchestrator first, hands it the kept
// profile and live, swaps it in and drops the old handle outside the lock: the old one shuts down
// (its runs end "stopped") once no command holds it any more.
//
// Lives on: any thread. Every member has its own mutex, held only to copy or swap, never two at
// once; commands are sent to a handle copied out of its mutex.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "live_profiles/models/live_voice.hpp"
#include "live_profiles/services/runtime_port.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/watch.hpp"
#include "qv/keys_inject/input_backend.hpp"
#include "qv/live_actions/compiled_profile.hpp"
#include "qv/live_actions/orchestrator_loop.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::app::live_profiles {

// Where the capture bridge hands live events and the live it follows.
class LiveFeed {
 public:
  virtual ~LiveFeed() = default;
  // Offers the event to the orchestrator without waiting; false when none runs, the gate is
  // closed or its queue of 1024 is full.
  virtual bool push_event(tiktok_decoder::LiveEvent event) = 0;
  virtual void arm_live(std::string live_id) = 0;
  virtual void disarm_live() = 0;
};

using OrchestratorPtr = std::shared_ptr<live_actions::OrchestratorHandle>;
// Builds an orchestrator with the given action-speech timeout, or answers why it could not.
using OrchestratorFactory = std::function<std::expected<OrchestratorPtr, std::string>(std::uint32_t tts_timeout_ms)>;

class LiveRuntime final : public RuntimePort, public LiveFeed {
 public:
  // `allowed` is the gate: while it answers false (the server does not allow live actions) no
  // live event reaches the orchestrator.
  LiveRuntime(OrchestratorFactory factory, std::unique_ptr<keys_inject::InputBackend> backend, async::Clock& clock,
              std::function<bool()> allowed);

  void set_profile(std::shared_ptr<const live_actions::CompiledProfile> profile) override;
  // Logs "live_profiles.orchestrator_failed" when the build fails and keeps the running one.
  void start(std::uint32_t tts_timeout_ms) override;

  bool push_event(tiktok_decoder::LiveEvent event) override;
  void arm_live(std::string live_id) override;
  void disarm_live() override;

  // The running orchestrator, none when none could be built.
  [[nodiscard]] OrchestratorPtr orchestrator() const;
  [[nodiscard]] std::shared_ptr<const live_actions::CompiledProfile> profile() const;
  [[nodiscard]] std::optional<std::string> live_id() const;

  // The live-voice queue; none (no voice service, or at exit) drops every later job.
  void set_live_voice(std::optional<async::QueueSender<LiveVoiceJob>> jobs);
  // Puts one job on the live-voice queue without waiting; dropped when there is none or it closed.
  void post_live_voice_job(LiveVoiceJob job);

  // Test mode: sends the orchestrator SetTestMode and remembers the period (600 s from an "on"),
  // so that the bridge forwards every live event while it lasts.
  void set_test_mode(bool on);
  [[nodiscard]] bool in_test_mode() const;

  // Every test fire, test cancel and emergency stop bumps it; running countdowns stop on a change.
  void bump_test_signal();
  // A receiver that counts the present value as seen.
  [[nodiscard]] async::WatchReceiver<std::uint64_t> test_signal() const { return test_signal_tx_.subscribe(); }

  // Calls `fn` with the runtime's input backend, under its lock.
  template <class Fn>
  auto with_backend(Fn fn) {
    const std::lock_guard lock(backend_mutex_);
    return fn(*backend_);
  }

  [[nodiscard]] async::Clock& clock() const noexcept { return clock_; }

 private:
  OrchestratorFactory factory_;
  async::Clock& clock_;
  std::function<bool()> allowed_;

  mutable std::mutex orchestrator_mutex_;
  OrchestratorPtr orchestrator_;
  mutable std::mutex profile_mutex_;
  std::shared_ptr<const live_actions::CompiledProfile> profile_;
  mutable std::mutex live_mutex_;
  std::optional<std::string> live_id_;
  mutable std::mutex test_mode_mutex_;
  std::optional<std::int64_t> test_mode_until_mono_ms_;
  std::mutex voice_mutex_;
  std::optional<async::QueueSender<LiveVoiceJob>> voice_jobs_;
  std::mutex backend_mutex_;
  std::unique_ptr<keys_inject::InputBackend> backend_;

  std::mutex signal_mutex_;  // serialises the read-and-send of the counter
  async::WatchSender<std::uint64_t> test_signal_tx_;
};

}  // namespace qv::app::live_profiles
