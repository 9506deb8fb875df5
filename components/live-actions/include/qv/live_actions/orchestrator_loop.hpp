// qv/live_actions/orchestrator_loop.hpp - the "live-plan" and "live-timer" threads and their handle.
//
// `start_orchestrator` makes the unbounded command channel, the bounded event channel, the input
// worker ("live-input"), the timer ("live-timer") and the orchestrator's own thread ("live-plan").
// The loop drains commands before every wait and again before handling an event, waits on both
// channels for at most the orchestrator's tick, then runs its housekeeping. The timer keeps the
// earliest deadline it was handed, takes a new one once its own has passed, and sends Wake at the
// deadline: it sleeps until 20 ms before, in steps of at most 5 ms until 1 ms before, then spins.
// Both threads ask for prompt wake-ups (qv/live_actions/prompt_wakes.hpp).
//
// Lives on: the handle on its owner's thread; the loops on their named threads.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "qv/async/queue.hpp"
#include "qv/keys_inject/input_backend.hpp"
#include "qv/keys_inject/input_shared.hpp"
#include "qv/keys_inject/worker_clock.hpp"
#include "qv/live_actions/orchestrator.hpp"

namespace qv::live_actions {

// Runs the orchestrator until Shutdown or until every command sender is gone.
void run_live_plan(Orchestrator& orchestrator, async::QueueReceiver<OrchestratorCommand>& commands,
                   async::QueueReceiver<OrchestratorInput>& events);

// Sends Wake on `commands` at each deadline; ends when either channel closes.
void run_live_timer(async::QueueReceiver<Instant>& deadlines, CommandSender commands);

struct OrchestratorSetup {
  std::unique_ptr<keys_inject::InputBackend> backend;
  // Builds the speech and sound link from a command sender (VoiceEngineInitError::link without voice).
  std::function<std::shared_ptr<VoiceLink>(CommandSender)> voice_source;
  std::shared_ptr<OrchestratorSink> sink;
  std::shared_ptr<const EngineClock> clock = std::make_shared<SystemEngineClock>();
  std::shared_ptr<keys_inject::WorkerClock> worker_clock = std::make_shared<keys_inject::SystemWorkerClock>();
  std::uint32_t tts_timeout_ms = 3000;
};

class OrchestratorHandle {
 public:
  OrchestratorHandle(CommandSender commands, async::QueueSender<OrchestratorInput> events,
                     std::shared_ptr<IntakeCounters> counters, std::shared_ptr<keys_inject::InputShared> input,
                     std::jthread timer, std::jthread plan);
  OrchestratorHandle(OrchestratorHandle&&) noexcept = default;
  OrchestratorHandle& operator=(OrchestratorHandle&&) = delete;
  // Sends Shutdown and joins the threads (the input worker ends with the orchestrator).
  ~OrchestratorHandle();

  // Offers an event without waiting, counting it in events_in, and in events_dropped when the
  // channel is full. False when it was not taken.
  bool offer(OrchestratorInput event);
  // False when the orchestrator is gone.
  bool send(OrchestratorCommand command);
  [[nodiscard]] const IntakeCounters& counters() const { return *counters_; }
  // Drops the input worker's queued jobs and stops its running one, releasing held keys and
  // buttons, without going through the orchestrator: for a stop that the orchestrator did not
  // answer in time.
  void abort_input();

 private:
  CommandSender commands_;
  async::QueueSender<OrchestratorInput> events_;
  std::shared_ptr<IntakeCounters> counters_;
  std::shared_ptr<keys_inject::InputShared> input_;
  std::jthread timer_;
  std::jthread plan_;
};

// Fails with the system's text when a thread cannot be started.
[[nodiscard]] std::expected<OrchestratorHandle, std::string> start_orchestrator(OrchestratorSetup setup);

}  // namespace qv::live_actions
