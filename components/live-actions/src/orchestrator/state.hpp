// orchestrator/state.hpp - everything the orchestrator owns, and the steps that change it.
//
// orchestrator.cpp holds commands, intake, flushing, ending runs and the reports; execution.cpp
// the scheduler, the stages, speech and input supervision and their answers.
//
// Lives on: the "live-plan" thread (not thread-safe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "planned_step.hpp"
#include "qv/live_actions/firing.hpp"
#include "qv/live_actions/journal.hpp"
#include "qv/live_actions/metrics.hpp"
#include "qv/live_actions/orchestrator.hpp"

namespace qv::live_actions {

namespace detail {

enum class EntryState : std::uint8_t { Preparing, Prepared, AwaitingStart, Started, Finished };

// One speech or sound step of the running stage.
struct SpeechEntry {
  std::size_t step = 0;
  std::uint64_t ticket = 0;
  bool sound = false;
  EntryState state = EntryState::Preparing;
  std::optional<Instant> deadline;  // start deadline while awaiting start, end deadline once started
  std::uint32_t duration_ms = 0;
};

enum class InputPart : std::uint8_t { None, Pending, Sent, Done };

struct StageState {
  std::vector<SpeechEntry> speech;
  InputPart input = InputPart::None;
  std::shared_ptr<const keys_inject::InputPlan> plan;
  std::vector<std::size_t> input_steps;
  std::uint64_t job_id = 0;
  std::optional<Instant> input_start_deadline;
  bool input_start_moved = false;  // moved to the start instant the voice link reported
  std::optional<Instant> preparation_deadline;
  std::uint32_t wait_ms = 0;
  bool has_wait = false;
  std::optional<Instant> wait_deadline;
  bool started = false;  // lanes taken and the stage begun
};

struct Run {
  std::uint64_t id = 0;
  std::shared_ptr<const CompiledProfile> profile;
  std::shared_ptr<const CompiledRule> rule;
  PlannedSteps steps;
  std::uint32_t unit = 1;
  std::uint32_t units = 1;
  Instant enqueued_at;
  std::optional<std::string> user_id;
  bool test = false;
  bool input_permitted = false;
  std::size_t stage_index = 0;
  StageState stage;
  bool produced_output = false;
};

struct Lane {
  std::optional<std::uint64_t> owner;
  std::deque<std::uint64_t> waiting;
};

}  // namespace detail

struct Orchestrator::State final : FiringHost {
  explicit State(OrchestratorPorts p) : ports(std::move(p)) {}

  // orchestrator.cpp
  bool handle(OrchestratorCommand command);
  void intake(OrchestratorInput input);
  void housekeeping();
  [[nodiscard]] std::chrono::milliseconds tick() const;

  void passed_audience(const RuleEvent& event) override;
  std::uint32_t queue(const Firing& firing) override;
  void skip(const FiringSkip& skip) override;
  std::vector<std::uint64_t> queue_runs(const std::shared_ptr<const CompiledProfile>& profile,
                                        const std::shared_ptr<const CompiledRule>& rule,
                                        const detail::PlannedSteps& steps, std::uint32_t units,
                                        const EventSummary& summary);
  std::uint64_t flush_all(SkipReason reason);
  void end_run(std::uint64_t run_id, std::optional<SkipReason> reason);
  void disarm_check();
  [[nodiscard]] bool armed() const;
  [[nodiscard]] bool test_mode_running() const;
  [[nodiscard]] StatusSnapshot snapshot() const;
  [[nodiscard]] std::optional<Instant> earliest_deadline() const;
  std::vector<std::uint64_t> test_fire(command::TestFire& fire);

  // execution.cpp
  void schedule();
  void setup_stage(detail::Run& run);
  void start_stage(detail::Run& run);
  void begin_playback(detail::Run& run);
  void send_input(detail::Run& run);
  void complete_check(detail::Run& run);
  void sweep();
  void on_voice(std::uint64_t ticket, const VoiceAnswer& answer);
  void on_input(std::uint64_t job_id, const keys_inject::InputEvent& answer);
  void fail_action(detail::Run& run, std::size_t step, std::string_view code);
  void skip_action(detail::Run& run, std::size_t step, SkipReason reason);
  void take_latency(detail::Run& run);
  bool take_lanes(detail::Run& run);
  void release_lanes(std::uint64_t run_id);
  void rate_limit(detail::Run& run);
  detail::Run* in_flight_run(std::uint64_t run_id);
  void after_voice_answer(detail::Run& run);

  [[nodiscard]] Instant now() const { return ports.clock.now(); }
  std::uint64_t next_id() { return ++id_counter; }

  OrchestratorPorts ports;
  std::shared_ptr<const CompiledProfile> profile;
  std::optional<std::string> live_id;
  std::optional<Instant> test_mode_end;
  std::deque<detail::Run> queued;
  std::map<std::uint64_t, detail::Run> in_flight;
  detail::Lane speech_lane;
  detail::Lane input_lane;
  std::unordered_map<std::uint64_t, std::uint64_t> tickets;     // ticket -> run id
  std::unordered_map<std::uint64_t, std::uint64_t> input_jobs;  // job id -> run id
  std::uint64_t id_counter = 0;
  FiringState firing;
  std::deque<Instant> input_window;
  ActivityJournal journal;
  OrchestratorMetrics metrics;
  RuleCounts rule_counts;
  LatencySamples latency;
  std::optional<Instant> last_status;
  std::optional<Instant> last_activity;
  bool dirty = true;
  std::optional<Instant> handed_deadline;
  // The event being fired (valid during fire_event only).
  const RuleEvent* firing_event = nullptr;
  std::int64_t firing_now_ms = 0;
};

}  // namespace qv::live_actions
