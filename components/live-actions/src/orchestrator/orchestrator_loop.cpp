// orchestrator/orchestrator_loop.cpp - the live-plan loop, the timer loop and starting both.
#include "qv/live_actions/orchestrator_loop.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "qv/async/select.hpp"
#include "qv/async/thread.hpp"
#include "qv/keys_inject/live_input.hpp"
#include "qv/live_actions/prompt_wakes.hpp"

namespace qv::live_actions {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

// The timer's last millisecond is waited actively, never slept: a sleep's wake-up can come later
// than that.
constexpr auto kActiveWait = 1ms;

class ChannelTimer final : public TimerPort {
 public:
  explicit ChannelTimer(async::QueueSender<Instant> deadlines) : deadlines_(std::move(deadlines)) {}
  void arm(Instant deadline) override { static_cast<void>(deadlines_.try_send(deadline)); }

 private:
  async::QueueSender<Instant> deadlines_;
};

// Drains the command channel; false when the loop must end.
bool drain(Orchestrator& orchestrator, async::QueueReceiver<OrchestratorCommand>& commands) {
  while (auto command = commands.try_recv()) {
    if (!orchestrator.handle(std::move(*command))) return false;
  }
  return !commands.is_closed();
}

}  // namespace

void run_live_plan(Orchestrator& orchestrator, async::QueueReceiver<OrchestratorCommand>& commands,
                   async::QueueReceiver<OrchestratorInput>& events) {
  prefer_prompt_wakes();
  bool events_open = true;
  for (;;) {
    if (!drain(orchestrator, commands)) return;
    const auto until = Steady::now() + orchestrator.tick();
    if (events_open) {
      if (auto got = async::blocking_select(until, commands, events)) {
        if (got->index() == 0) {
          auto& command = std::get<0>(*got);
          if (!command || !orchestrator.handle(std::move(*command))) return;
        } else if (auto& event = std::get<1>(*got)) {
          if (!drain(orchestrator, commands)) return;
          orchestrator.intake(std::move(*event));
        } else {
          events_open = false;
        }
      }
    } else if (auto got = async::blocking_select(until, commands)) {
      auto& command = std::get<0>(*got);
      if (!command || !orchestrator.handle(std::move(*command))) return;
    }
    orchestrator.housekeeping();
  }
}

void run_live_timer(async::QueueReceiver<Instant>& deadlines, CommandSender commands) {
  prefer_prompt_wakes();
  for (;;) {
    auto first = deadlines.blocking_recv();
    if (!first) return;
    Instant pending = *first;
    // Keeps the earliest deadline until it is reached; a later one waits for the next round.
    for (;;) {
      while (auto next = deadlines.try_recv()) {
        pending = std::min(pending, *next);
      }
      const auto now = Steady::now();
      if (now >= pending) break;
      const auto remaining = pending - now;
      if (remaining <= kActiveWait) {
        while (Steady::now() < pending) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        }
        break;
      }
      const auto wait = remaining > 20ms ? remaining - 20ms : std::min<Steady::duration>(remaining - kActiveWait, 5ms);
      if (auto got = async::blocking_select(now + wait, deadlines)) {
        auto& next = std::get<0>(*got);
        if (!next) return;
        pending = std::min(pending, *next);
      }
    }
    if (commands.try_send(command::Wake{}) == async::TrySend::Closed) return;
  }
}

OrchestratorHandle::OrchestratorHandle(CommandSender commands, async::QueueSender<OrchestratorInput> events,
                                       std::shared_ptr<IntakeCounters> counters,
                                       std::shared_ptr<keys_inject::InputShared> input, std::jthread timer,
                                       std::jthread plan)
    : commands_(std::move(commands)),
      events_(std::move(events)),
      counters_(std::move(counters)),
      input_(std::move(input)),
      timer_(std::move(timer)),
      plan_(std::move(plan)) {}

OrchestratorHandle::~OrchestratorHandle() {
  if (!counters_) return;
  static_cast<void>(commands_.try_send(command::Shutdown{}));
  if (plan_.joinable()) plan_.join();
  commands_.close();
  if (timer_.joinable()) timer_.join();
}

bool OrchestratorHandle::offer(OrchestratorInput event) {
  counters_->events_in.fetch_add(1);
  if (events_.try_send(std::move(event)) == async::TrySend::Sent) return true;
  counters_->events_dropped.fetch_add(1);
  return false;
}

void OrchestratorHandle::abort_input() {
  if (input_) keys_inject::flush_input(*input_);
}

bool OrchestratorHandle::send(OrchestratorCommand command) {
  return commands_.try_send(std::move(command)) == async::TrySend::Sent;
}

std::expected<OrchestratorHandle, std::string> start_orchestrator(OrchestratorSetup setup) {
  auto [command_tx, command_rx] = async::unbounded<OrchestratorCommand>();
  auto [event_tx, event_rx] = async::bounded<OrchestratorInput>(kEventCapacity);
  auto [deadline_tx, deadline_rx] = async::unbounded<Instant>();
  auto counters = std::make_shared<IntakeCounters>();
  auto input = keys_inject::spawn_live_input(
      std::move(setup.backend),
      [tx = command_tx](std::uint64_t job_id, keys_inject::InputEvent event) mutable {
        static_cast<void>(tx.try_send(command::Input{job_id, std::move(event)}));
      },
      setup.worker_clock);
  if (!input) return std::unexpected(input.error());
  auto input_shared = input->shared();
  auto voice = setup.voice_source(command_tx);
  try {
    auto timer = async::start_thread("live-timer", [rx = std::move(deadline_rx), tx = command_tx]() mutable {
      run_live_timer(rx, std::move(tx));
    });
    auto plan = async::start_thread(
        "live-plan", [commands = std::move(command_rx), events = std::move(event_rx),
                      deadlines = std::move(deadline_tx), live_input = std::move(*input),
                      link = std::move(voice), sink = setup.sink, clock = setup.clock, counters,
                      tts = setup.tts_timeout_ms]() mutable {
          ChannelTimer timer_port(std::move(deadlines));
          Orchestrator orchestrator(OrchestratorPorts{*clock, std::move(link),
                                                      std::make_unique<LiveInputPort>(std::move(live_input)), *sink,
                                                      timer_port, *counters, tts});
          run_live_plan(orchestrator, commands, events);
        });
    return OrchestratorHandle(std::move(command_tx), std::move(event_tx), std::move(counters),
                              std::move(input_shared), std::move(timer), std::move(plan));
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace qv::live_actions
