// orchestrator/orchestrator.cpp - commands, event intake, flushing, ending runs and the reports.
#include "qv/live_actions/orchestrator.hpp"

#include <algorithm>
#include <type_traits>

#include "state.hpp"

namespace qv::live_actions {

using namespace std::chrono_literals;
using detail::Run;

namespace {

constexpr auto kBusyTick = 20ms;
constexpr auto kIdleTick = 500ms;
constexpr auto kStatusEvery = 100ms;
constexpr auto kActivityEvery = 50ms;

template <class T>
void answer(command::Reply<T>& reply, T value) {
  // The result is dropped, so a reply that cannot be delivered does not disturb the command.
  static_cast<void>(reply.send(std::move(value)));
}

}  // namespace

// Steady time is used for deadlines, ages and latency, so a change of the system clock cannot
// shift them.
Instant SystemEngineClock::now() const { return std::chrono::steady_clock::now(); }

// Wall-clock time since the epoch, used for rule matching and event summaries.
std::int64_t SystemEngineClock::now_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Orchestrator::Orchestrator(OrchestratorPorts ports) : state_(std::make_unique<State>(std::move(ports))) {}
// Moving hands over only the pointer, so the State keeps its address. The moved-from object has no
// state left, and its methods must not be called.
Orchestrator::Orchestrator(Orchestrator&&) noexcept = default;
Orchestrator::~Orchestrator() = default;

bool Orchestrator::handle(OrchestratorCommand command) { return state_->handle(std::move(command)); }
void Orchestrator::intake(OrchestratorInput input) { state_->intake(std::move(input)); }
void Orchestrator::housekeeping() { state_->housekeeping(); }
std::chrono::milliseconds Orchestrator::tick() const { return state_->tick(); }

// The end itself is outside test mode. test_mode_end can stay set for a while after it has passed,
// until housekeeping() clears it, so checking whether it has a value is not enough.
bool Orchestrator::State::test_mode_running() const { return test_mode_end.has_value() && now() < *test_mode_end; }

bool Orchestrator::State::armed() const { return live_id.has_value() || test_mode_running(); }

// Runs are flushed only when neither a live nor test mode is left. A live that ends during test
// mode therefore keeps its runs going, and so does test mode that ends during a live.
void Orchestrator::State::disarm_check() {
  if (!live_id && !test_mode_running()) {
    flush_all(SkipReason::Disarmed);
  }
}

// Applies one command and then lets schedule() use whatever it freed. Returns false only for
// Shutdown, which tells the caller to stop.
bool Orchestrator::State::handle(OrchestratorCommand command) {
  bool keep_going = true;
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, command::SetProfile>) {
          // Runs of the old profile end first, then the firing state and the rate window start
          // empty for the new one. Saved cooldowns must be sent with SetCooldownState after this
          // command, or they are cleared here.
          flush_all(SkipReason::ProfileChanged);
          profile = std::move(c.profile);
          firing.clear();
          input_window.clear();
          dirty = true;
        } else if constexpr (std::is_same_v<C, command::LiveStarted>) {
          live_id = std::move(c.live_id);
          // Rule counts belong to one live, so they restart with it and not with a new profile.
          rule_counts.clear();
          dirty = true;
        } else if constexpr (std::is_same_v<C, command::LiveEnded>) {
          live_id.reset();
          dirty = true;
          disarm_check();
        } else if constexpr (std::is_same_v<C, command::SetTestMode>) {
          // Switching on again while test mode runs restarts the full length from now.
          test_mode_end = c.on ? std::optional<Instant>(now() + kTestModeLength) : std::nullopt;
          dirty = true;
          disarm_check();
        } else if constexpr (std::is_same_v<C, command::Stop>) {
          answer(c.reply, flush_all(SkipReason::Stopped));
        } else if constexpr (std::is_same_v<C, command::TestFire>) {
          // test_fire() reads the named rule with at(), which throws for an unknown id, so the
          // rule is checked here first.
          if (c.rule_id && (!c.profile || !c.profile->rules.contains(*c.rule_id))) {
            answer(c.reply, std::expected<std::vector<std::uint64_t>, UnknownRule>(std::unexpect, UnknownRule{*c.rule_id}));
          } else {
            answer(c.reply, std::expected<std::vector<std::uint64_t>, UnknownRule>(test_fire(c)));
          }
          dirty = true;
        } else if constexpr (std::is_same_v<C, command::CancelTestRuns>) {
          // The ids are collected before any run ends, because end_run() removes runs from the
          // containers being walked.
          std::vector<std::uint64_t> ids;
          bool flush_input = false;
          for (const Run& run : queued) {
            if (run.test) ids.push_back(run.id);
          }
          for (const auto& [id, run] : in_flight) {
            if (!run.test) continue;
            ids.push_back(id);
            flush_input = flush_input || run.stage.input == detail::InputPart::Sent;
          }
          // end_run() only forgets a sent job, so the input port has to be told separately. The
          // input lane has one owner at a time, so at most one run can be in the Sent state, and
          // the flush is left out when that is not a test run.
          if (flush_input) ports.input->flush();
          for (std::uint64_t id : ids) end_run(id, SkipReason::Cancelled);
          answer(c.reply, std::uint64_t{ids.size()});
        } else if constexpr (std::is_same_v<C, command::CancelRun>) {
          // Looked up before end_run() removes the run, since the reply needs the result. An id
          // that is unknown or has already ended is answered with false.
          const bool queued_run =
              std::ranges::any_of(queued, [&](const Run& run) { return run.id == c.run_id; });
          Run* flying = in_flight_run(c.run_id);
          if (flying != nullptr && flying->stage.input == detail::InputPart::Sent) ports.input->flush();
          if (queued_run || flying != nullptr) end_run(c.run_id, SkipReason::CancelledByUser);
          answer(c.reply, queued_run || flying != nullptr);
        } else if constexpr (std::is_same_v<C, command::ClearQueue>) {
          // Only waiting runs are ended; those in flight carry on.
          std::vector<std::uint64_t> ids;
          for (const Run& run : queued) ids.push_back(run.id);
          for (std::uint64_t id : ids) end_run(id, SkipReason::CancelledByUser);
          answer(c.reply, std::uint64_t{ids.size()});
        } else if constexpr (std::is_same_v<C, command::Activity>) {
          answer(c.reply, ActivityReply{journal.newest(c.limit), queued.size(), in_flight.size()});
        } else if constexpr (std::is_same_v<C, command::Voice>) {
          on_voice(c.ticket, c.answer);
        } else if constexpr (std::is_same_v<C, command::Input>) {
          on_input(c.job_id, c.answer);
        } else if constexpr (std::is_same_v<C, command::SetCooldownState>) {
          // Replaces the current state as a whole and does not merge with it.
          firing.cooldowns = std::move(c.state.cooldowns);
          firing.like_totals = std::move(c.state.like_totals);
        } else if constexpr (std::is_same_v<C, command::GetCooldownState>) {
          answer(c.reply, CooldownState{firing.cooldowns, firing.like_totals});
        } else if constexpr (std::is_same_v<C, command::Status>) {
          answer(c.reply, snapshot());
        } else if constexpr (std::is_same_v<C, command::Wake>) {
          // The armed deadline is used up. Forgetting it lets housekeeping() arm the next one.
          handed_deadline.reset();
        } else if constexpr (std::is_same_v<C, command::Shutdown>) {
          flush_all(SkipReason::Stopped);
          keep_going = false;
        }
      },
      command);
  if (keep_going) schedule();
  return keep_going;
}

// Takes one event through the rules. It is counted as processed even if no profile is set, and
// then dropped.
void Orchestrator::State::intake(OrchestratorInput input) {
  ++metrics.events_processed;
  RuleEvent event = std::holds_alternative<RuleEvent>(input) ? std::move(std::get<RuleEvent>(input))
                                                             : to_rule_event(std::get<tiktok_decoder::LiveEvent>(input));
  if (!profile) return;
  // Test mode accepts every event. During a live, only test events and those of the same live
  // pass, so a late event of an earlier live is not acted on.
  const bool accepted = test_mode_running() || (live_id.has_value() && (event.test || event.live_id == *live_id));
  const std::int64_t now_ms = ports.clock.now_ms();
  if (!accepted) {
    // The metric rises once per event, while the journal below gets an entry for each matching
    // rule whose audience fits.
    metrics.add_skipped(SkipReason::NotArmed);
    dirty = true;
    // Matching still runs for an event that is not accepted, so the journal can show which rules
    // it would have concerned. Nothing is queued.
    const MatchOutcome outcome = match_rules(profile->config.rules, firing.cooldowns, firing.like_totals, event, now_ms);
    const EventSummary summary = summarize_event(event, 0, now_ms);
    for (const RuleMatch& match : outcome.matches) {
      const auto rule = profile->rules.find(match.rule->rule_id);
      if (rule == profile->rules.end() || !audience_passes(rule->second->audience, event)) continue;
      journal.add(skipped_entry(next_id(), *rule->second, summary, SkipReason::NotArmed, std::nullopt));
    }
    return;
  }
  // queue() and skip() read the event through this pointer while fire_event() runs. It refers to
  // the local variable, so it is valid only for that call and is cleared right after.
  firing_event = &event;
  firing_now_ms = now_ms;
  static_cast<void>(fire_event(*profile, event, firing, now(), now_ms, *this));
  firing_event = nullptr;
}

void Orchestrator::State::passed_audience(const RuleEvent& event) {
  if (!event.test) ++metrics.rules_fired;
  dirty = true;
}

// Returns how many runs were really queued, which can be fewer than the units asked for when the
// queue fills up. The steps are planned once and shared by all units.
std::uint32_t Orchestrator::State::queue(const Firing& firing_rule) {
  const RuleEvent& event = *firing_event;
  const auto steps = detail::plan_steps(*profile, *firing_rule.rule, firing_rule.match.actions);
  const EventSummary summary = summarize_event(event, firing_rule.gift_units, firing_now_ms);
  return static_cast<std::uint32_t>(queue_runs(profile, firing_rule.rule, steps, firing_rule.units, summary).size());
}

void Orchestrator::State::skip(const FiringSkip& skipped) {
  const RuleEvent& event = *firing_event;
  metrics.add_skipped(skipped.reason);
  rule_counts[skipped.rule->rule_id].skipped += 1;
  dirty = true;
  journal.add(skipped_entry(next_id(), *skipped.rule, summarize_event(event, skipped.gift_units, firing_now_ms),
                            skipped.reason, skipped.remaining_ms));
}

// Queues one run per unit, numbered from 1, and returns their ids. It stops at the first unit that
// finds the queue full.
std::vector<std::uint64_t> Orchestrator::State::queue_runs(const std::shared_ptr<const CompiledProfile>& run_profile,
                                                           const std::shared_ptr<const CompiledRule>& rule,
                                                           const detail::PlannedSteps& steps, std::uint32_t units,
                                                           const EventSummary& summary) {
  std::vector<std::uint64_t> ids;
  const InputSettings& input = run_profile->profile.input;
  for (std::uint32_t unit = 1; unit <= units; ++unit) {
    if (queued.size() >= input.max_pending) {
      // With 5 units and a full queue at unit 4, left is 2. The counters rise by 2, but the
      // journal and the report get a single entry for both.
      const std::uint32_t left = units - unit + 1;
      const std::uint64_t id = next_id();
      if (!summary.test) {
        metrics.add_skipped(SkipReason::QueueFull, left);
        rule_counts[rule->rule_id].skipped += left;
      }
      journal.add(skipped_entry(id, *rule, summary, SkipReason::QueueFull, std::nullopt));
      ports.sink.report(RunFinished{id, rule->rule_id, SkipReason::QueueFull});
      dirty = true;
      break;
    }
    Run run;
    run.id = next_id();
    run.profile = run_profile;
    run.rule = rule;
    run.steps = steps;
    run.unit = unit;
    run.units = units;
    // Both staleness and latency are measured from here.
    run.enqueued_at = now();
    run.user_id = summary.user_id;
    run.test = summary.test;
    // If this is false the run is still queued, and setup_stage() skips its input steps one by one
    // while the other steps run.
    run.input_permitted = input.enabled;
    if (!run.test) {
      rule_counts[rule->rule_id].fired += 1;
      ++metrics.runs_enqueued;
    }
    ActivityEntry entry = queued_entry(run.id, *rule, summary);
    detail::label_actions(entry, *steps);
    // The entry must exist before schedule() runs, because that may mark it as running straight
    // away.
    journal.add(std::move(entry));
    ids.push_back(run.id);
    queued.push_back(std::move(run));
    dirty = true;
    // Scheduling inside the loop lets a run leave the queue before the next unit is checked. With
    // max_pending 1 and three free slots, 3 units can all go in flight one after another.
    schedule();
  }
  return ids;
}

// Fires rules by hand with an event marked as test, which keeps the runs out of the metrics and
// rule counts. It uses the profile from the command, which need not be the active one.
std::vector<std::uint64_t> Orchestrator::State::test_fire(command::TestFire& fire) {
  RuleEvent& event = fire.event;
  event.test = true;
  const std::int64_t now_ms = ports.clock.now_ms();
  const std::uint64_t gift_units = event.gift ? event.gift->count : 0;
  const EventSummary summary = summarize_event(event, gift_units, now_ms);
  std::vector<std::uint64_t> ids;
  if (!fire.profile) return ids;
  auto queue_rule = [&](const std::shared_ptr<const CompiledRule>& rule, const std::vector<Action>& actions,
                        std::uint64_t match_units, bool at_least_one) {
    std::uint32_t units = firing_units(*rule, gift_units, match_units);
    // A rule fired by name runs at least once, even if its unit calculation gives 0. Rules found
    // by matching are left out at 0.
    if (at_least_one) units = std::max<std::uint32_t>(units, 1);
    if (units == 0) return;
    const auto steps = detail::plan_steps(*fire.profile, *rule, actions);
    auto queued_ids = queue_runs(fire.profile, rule, steps, units, summary);
    ids.insert(ids.end(), queued_ids.begin(), queued_ids.end());
  };
  if (fire.rule_id) {
    // Picking a rule by name skips matching, so its conditions and cooldown play no part. Its
    // actions are filled from the event here, which matching would otherwise have done.
    const auto& rule = fire.profile->rules.at(*fire.rule_id);
    const auto source = std::ranges::find(fire.profile->config.rules, *fire.rule_id, &Rule::rule_id);
    const std::vector<Action> actions =
        source != fire.profile->config.rules.end() ? filled_actions(*source, template_values(event)) : std::vector<Action>{};
    queue_rule(rule, actions, 1, true);
    return ids;
  }
  // For the active profile the match sees the current cooldowns and like totals; any other profile
  // starts from empty ones. Both are constant copies, so a test leaves the engine's own state
  // unchanged.
  const bool same = profile && profile->profile.profile_id == fire.profile->profile.profile_id;
  const RuleCooldowns cooldowns = same ? firing.cooldowns : RuleCooldowns{};
  const LikeTotals likes = same ? firing.like_totals : LikeTotals{};
  const MatchOutcome outcome = match_rules(fire.profile->config.rules, cooldowns, likes, event, now_ms);
  for (const RuleMatch& match : outcome.matches) {
    const auto rule = fire.profile->rules.find(match.rule->rule_id);
    if (rule == fire.profile->rules.end()) continue;
    queue_rule(rule->second, match.actions, match.units, false);
  }
  return ids;
}

// Ends every queued and in-flight run with the same reason and returns how many there were.
std::uint64_t Orchestrator::State::flush_all(SkipReason reason) {
  std::vector<std::uint64_t> ids;
  for (const Run& run : queued) ids.push_back(run.id);
  for (const auto& [id, run] : in_flight) ids.push_back(id);
  for (const auto& [ticket, run_id] : tickets) ports.voice->cancel(ticket);
  // Cleared after the cancels and before the runs end, so end_run() finds no ticket and does not
  // cancel a clip twice. Late voice and input answers then find no owner and are ignored.
  tickets.clear();
  input_jobs.clear();
  speech_lane = {};
  input_lane = {};
  ports.input->flush();
  for (std::uint64_t id : ids) end_run(id, reason);
  return ids.size();
}

// Single exit for queued and in-flight runs. No reason means the run completed. The run is moved
// into a local first, so its rule and stage stay usable after the container entry is gone, while
// references held by callers become invalid.
void Orchestrator::State::end_run(std::uint64_t run_id, std::optional<SkipReason> reason) {
  Run run;
  if (auto it = in_flight.find(run_id); it != in_flight.end()) {
    run = std::move(it->second);
    in_flight.erase(it);
  } else if (auto q = std::ranges::find(queued, run_id, &Run::id); q != queued.end()) {
    run = std::move(*q);
    queued.erase(q);
  } else {
    // Ending a run that is already gone does nothing, so it is neither counted nor reported twice.
    return;
  }
  // Gives back owned lanes and waiting places, so the runs behind can start at the next
  // schedule().
  release_lanes(run_id);
  for (const detail::SpeechEntry& entry : run.stage.speech) {
    if (tickets.erase(entry.ticket) > 0 && entry.state != detail::EntryState::Finished) {
      ports.voice->cancel(entry.ticket);
    }
  }
  // Forgetting the job makes on_input() ignore its answer. The job itself is not stopped here;
  // callers flush the input port where that is needed.
  if (run.stage.input == detail::InputPart::Sent) input_jobs.erase(run.stage.job_id);
  if (!run.test) {
    if (reason) {
      metrics.add_skipped(*reason);
    } else {
      ++metrics.runs_completed;
    }
  }
  // The status that close() returns decides whether the rule counts a skip, not the reason passed
  // in.
  if (journal.close(run_id, reason) == ActionStatus::Skipped && !run.test) {
    rule_counts[run.rule->rule_id].skipped += 1;
  }
  dirty = true;
  ports.sink.report(RunFinished{run_id, run.rule->rule_id, reason});
}

std::chrono::milliseconds Orchestrator::State::tick() const {
  // Unsent changes also keep the short tick, so a report held back by its interval goes out soon
  // after the interval ends.
  if (!queued.empty() || !in_flight.empty() || test_mode_running() || dirty) return kBusyTick;
  return journal.has_changes() ? kBusyTick : kIdleTick;
}

// Finds the next moment at which sweep() or the end of test mode has something to do. Empty if
// nothing is pending.
std::optional<Instant> Orchestrator::State::earliest_deadline() const {
  std::optional<Instant> earliest;
  auto consider = [&](const std::optional<Instant>& at) {
    if (at && (!earliest || *at < *earliest)) earliest = at;
  };
  consider(test_mode_end);
  for (const auto& [id, run] : in_flight) {
    const detail::StageState& stage = run.stage;
    consider(stage.preparation_deadline);
    consider(stage.wait_deadline);
    if (stage.input == detail::InputPart::Pending) consider(stage.input_start_deadline);
    for (const detail::SpeechEntry& entry : stage.speech) {
      // Finished clips keep their old deadline. Counting it would hold the result at a moment that
      // needs no more work.
      if (entry.state != detail::EntryState::Finished) consider(entry.deadline);
    }
  }
  return earliest;
}

// The order matters: expired test mode and passed deadlines are handled first, then freed lanes
// are filled, and only then is the timer set, because those steps change the deadlines. Reports
// come last and show the result.
void Orchestrator::State::housekeeping() {
  const Instant at = now();
  if (test_mode_end && at >= *test_mode_end) {
    test_mode_end.reset();
    dirty = true;
    disarm_check();
  }
  sweep();
  schedule();
  // A handed deadline that passed is forgotten, so the next, later one is handed too.
  if (handed_deadline && *handed_deadline <= at) handed_deadline.reset();
  // The timer is armed only for a deadline earlier than the one already handed over. With 5 s
  // armed, a new 3 s deadline is handed over, while one at 8 s waits until the first has passed.
  if (const auto earliest = earliest_deadline(); earliest && (!handed_deadline || *earliest < *handed_deadline)) {
    handed_deadline = earliest;
    ports.timer.arm(*earliest);
  }
  // If the last report is too recent, dirty stays set and the change goes out on a later call.
  // Many quick changes thus end up in one report.
  if (dirty && (!last_status || at - *last_status >= kStatusEvery)) {
    last_status = at;
    dirty = false;
    ports.sink.report(StatusReport{snapshot()});
  }
  if (journal.has_changes() && (!last_activity || at - *last_activity >= kActivityEvery)) {
    last_activity = at;
    ports.sink.report(ActivityReport{journal.take_changes()});
  }
}

// Without a profile the profile fields and the invalid rules keep their defaults; everything else
// is still filled.
StatusSnapshot Orchestrator::State::snapshot() const {
  StatusSnapshot out;
  if (profile) {
    out.profile_id = profile->profile.profile_id;
    out.profile_version = profile->profile.profile_version;
    for (const InvalidRule& rule : profile->invalid_rules) out.invalid_rules.push_back(rule.rule_id);
  }
  out.arming.live_id = live_id;
  if (test_mode_running()) {
    out.arming.test_mode_left_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(*test_mode_end - now()).count());
  }
  out.arming.armed = armed();
  out.pending_runs = queued.size();
  out.in_flight = in_flight.size();
  out.metrics = metrics;
  // The two intake counters live in the ports, so they are written after the metrics are copied.
  // The other way round, the copy would overwrite them.
  out.metrics.events_in = ports.counters.events_in.load();
  out.metrics.events_dropped = ports.counters.events_dropped.load();
  // Both percentiles stay empty until a run that is not a test has produced output.
  out.metrics.latency_p50_ms = latency.percentile_ms(0.5);
  out.metrics.latency_p95_ms = latency.percentile_ms(0.95);
  out.rule_counts = rule_counts;
  return out;
}

}  // namespace qv::live_actions
