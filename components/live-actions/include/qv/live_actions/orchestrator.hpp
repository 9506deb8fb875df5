// qv/live_actions/orchestrator.hpp - the live-time engine that turns live events into rule runs.
//
// The orchestrator owns the active compiled profile, arming, the run queue and the runs in flight
// (at most kMaxInFlight), the speech and input lanes, every cooldown and counter, the activity
// journal and the metrics. It is a plain object stepped by its loop (orchestrator_loop.hpp): one
// call per command, per event and per loop pass, each a function of its state, the message and the
// clock, so tests drive it on a fake clock without any thread. Speech and sound go through the
// `VoiceLink`, keyboard and mouse through the `InputPort`; both answer later with commands. The
// timer is handed the earliest pending deadline (forgotten again once it passed or a Wake came),
// so runs wake exactly at their deadlines.
//
// Lives on: the "live-plan" thread (not thread-safe).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "qv/keys_inject/input_job.hpp"
#include "qv/keys_inject/live_input.hpp"
#include "qv/live_actions/instant.hpp"
#include "qv/live_actions/orchestrator_command.hpp"
#include "qv/live_actions/orchestrator_event.hpp"
#include "qv/live_actions/voice_link.hpp"

namespace qv::live_actions {

inline constexpr std::size_t kMaxInFlight = 4;
inline constexpr std::chrono::seconds kTestModeLength{600};

// Wall-clock milliseconds and the monotonic instant.
class EngineClock {
 public:
  virtual ~EngineClock() = default;
  [[nodiscard]] virtual Instant now() const = 0;
  [[nodiscard]] virtual std::int64_t now_ms() const = 0;
};

class SystemEngineClock final : public EngineClock {
 public:
  [[nodiscard]] Instant now() const override;
  [[nodiscard]] std::int64_t now_ms() const override;
};

// The input worker as the orchestrator sees it (keys_inject::LiveInput in production).
class InputPort {
 public:
  virtual ~InputPort() = default;
  [[nodiscard]] virtual keys_inject::Submit submit(keys_inject::InputJob job) = 0;
  virtual void flush() = 0;
};

class LiveInputPort final : public InputPort {
 public:
  explicit LiveInputPort(keys_inject::LiveInput input) : input_(std::move(input)) {}
  [[nodiscard]] keys_inject::Submit submit(keys_inject::InputJob job) override { return input_.submit(std::move(job)); }
  void flush() override { input_.flush(); }

 private:
  keys_inject::LiveInput input_;
};

// Where the orchestrator hands its earliest deadline (the "live-timer" thread in production).
class TimerPort {
 public:
  virtual ~TimerPort() = default;
  virtual void arm(Instant deadline) = 0;
};

// Kept by the sending side of the event channel; the orchestrator only reads them.
struct IntakeCounters {
  std::atomic<std::uint64_t> events_in{0};
  std::atomic<std::uint64_t> events_dropped{0};
};

struct OrchestratorPorts {
  const EngineClock& clock;
  std::shared_ptr<VoiceLink> voice;
  std::unique_ptr<InputPort> input;
  OrchestratorSink& sink;
  TimerPort& timer;
  const IntakeCounters& counters;
  std::uint32_t tts_timeout_ms = 3000;
};

class Orchestrator {
 public:
  explicit Orchestrator(OrchestratorPorts ports);
  Orchestrator(Orchestrator&&) noexcept;
  ~Orchestrator();

  // Handles one command, then makes one scheduler pass. False after Shutdown: the loop ends.
  bool handle(OrchestratorCommand command);
  // Event intake: arming, matching, firing and queueing.
  void intake(OrchestratorInput input);
  // The rest of one loop pass: test-mode expiry, the deadline sweep, a scheduler pass, the timer's
  // deadline and the status and activity reports when they are due.
  void housekeeping();
  // How long the loop may wait for the next message: 20 ms while work is pending, else 500 ms.
  [[nodiscard]] std::chrono::milliseconds tick() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv::live_actions
