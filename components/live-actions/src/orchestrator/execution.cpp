// orchestrator/execution.cpp - running queued runs: lanes, stages, speech, input and their answers.
#include <algorithm>
#include <type_traits>

#include "state.hpp"

namespace qv::live_actions {

using namespace std::chrono_literals;
using detail::EntryState;
using detail::InputPart;
using detail::Run;

namespace {

constexpr std::uint32_t kAssumedSpeechMs = 15000;
constexpr std::uint32_t kAssumedSoundMs = 30000;
constexpr auto kStartGrace = 3500ms;
constexpr auto kEndGrace = 5000ms;
constexpr auto kStartNowSlack = 2ms;
constexpr auto kRateWindow = 60s;

// Any code without one of these prefixes counts as an input failure. TTS_PREPARE_TIMEOUT gives
// tts_failed and INPUT_CLOSED gives input_failed. A sound that times out is also filed under
// tts_failed, because it gets the same TTS_ codes as speech.
std::string_view category_of(std::string_view code) {
  const bool tts = code.starts_with("TTS_") || code.starts_with("VOICE_") || code.starts_with("LIVE_TTS");
  return tts ? "tts_failed" : "input_failed";
}

// The error object is a temporary, so the returned view must refer to text that outlives it.
std::string_view input_failure_code(keys_inject::BackendErrorKind kind) {
  return keys_inject::BackendError{kind, {}}.code();
}

SkipReason skip_reason_of(keys_inject::SkipKind kind) {
  switch (kind) {
    case keys_inject::SkipKind::Flushed:
      return SkipReason::Flushed;
    case keys_inject::SkipKind::Stale:
      return SkipReason::Stale;
    case keys_inject::SkipKind::Permission:
      return SkipReason::Permission;
    case keys_inject::SkipKind::Target:
      return SkipReason::Target;
    case keys_inject::SkipKind::Elevated:
      return SkipReason::Elevated;
  }
  return SkipReason::Flushed;
}

bool is_past(const std::optional<Instant>& at, Instant now) { return at.has_value() && *at <= now; }

std::chrono::milliseconds ms(std::uint32_t value) { return std::chrono::milliseconds(value); }

}  // namespace

// Returns null once a run has ended or while it is still queued. Loops that may end runs look each
// id up again through this instead of keeping references.
Run* Orchestrator::State::in_flight_run(std::uint64_t run_id) {
  auto it = in_flight.find(run_id);
  return it == in_flight.end() ? nullptr : &it->second;
}

// Works in two passes: first queued runs move into free in-flight slots, then stages that are not
// started yet begin if their lanes are free. It runs after commands, after each queued unit and in
// housekeeping, since any of these can free a slot or a lane.
void Orchestrator::State::schedule() {
  while (in_flight.size() < kMaxInFlight && !queued.empty()) {
    Run run = std::move(queued.front());
    queued.pop_front();
    const std::uint64_t id = run.id;
    if (now() - run.enqueued_at > ms(run.profile->profile.input.stale_ms)) {
      // end_run() finds a run only in in_flight or queued, so the stale run goes back to the queue
      // first. Otherwise it would vanish without a journal close or a report.
      queued.push_front(std::move(run));
      end_run(id, SkipReason::Stale);
      continue;
    }
    if (!run.test) ++metrics.runs_started;
    journal.entry_running(id);
    ports.sink.report(RunStarted{id, run.rule->rule_id, run.unit, run.units});
    dirty = true;
    Run& placed = in_flight.emplace(id, std::move(run)).first->second;
    // A run with no groups ends inside this call, so placed must not be used afterwards.
    setup_stage(placed);
  }
  // Starting a stage can finish the run and erase it from in_flight, so the ids are collected
  // before anything is started.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, run] : in_flight) {
    if (!run.stage.started) ids.push_back(id);
  }
  for (std::uint64_t id : ids) {
    Run* run = in_flight_run(id);
    if (run == nullptr || run->stage.started || !take_lanes(*run)) continue;
    const bool has_output = !run->stage.speech.empty() || run->stage.input != InputPart::None;
    // The age is checked again because a run may have waited long for its lanes after leaving the
    // queue. Only the first stage with output is checked; later stages go on however old the run
    // is. With stale_ms 5000, a run exactly 5000 ms old still starts. The lanes just taken are
    // given back by end_run().
    if (run->stage_index == 0 && has_output && now() - run->enqueued_at > ms(run->profile->profile.input.stale_ms)) {
      end_run(id, SkipReason::Stale);
      continue;
    }
    // This must come before start_stage(): when the limit drops the input, the speech no longer
    // has to be prepared in step with it and is played directly.
    rate_limit(*run);
    // If the stage completes at once, the next one is only set up here. It starts on a later call
    // of schedule(), because ids holds each run once.
    start_stage(*run);
  }
}

// Takes all lanes the stage needs or none, so a run never holds one lane while it waits for the
// other. A lane goes only to the run at the front of its waiting list, which keeps the order of
// arrival. A stage without speech and input needs no lane and starts immediately.
bool Orchestrator::State::take_lanes(Run& run) {
  const bool speech = !run.stage.speech.empty();
  const bool input = run.stage.input == InputPart::Pending;
  auto ready = [&](const detail::Lane& lane) {
    return !lane.owner && !lane.waiting.empty() && lane.waiting.front() == run.id;
  };
  if ((speech && !ready(speech_lane)) || (input && !ready(input_lane))) return false;
  if (speech) {
    speech_lane.owner = run.id;
    speech_lane.waiting.pop_front();
  }
  if (input) {
    input_lane.owner = run.id;
    input_lane.waiting.pop_front();
  }
  run.stage.started = true;
  return true;
}

void Orchestrator::State::release_lanes(std::uint64_t run_id) {
  for (detail::Lane* lane : {&speech_lane, &input_lane}) {
    if (lane->owner == run_id) lane->owner.reset();
    // The waiting place must go too. An ended run left at the front would block the lane for the
    // runs behind it.
    std::erase(lane->waiting, run_id);
  }
}

// Sliding limit on input steps per kRateWindow, where a stage's steps pass or are skipped
// together. With a limit of 30 and 28 steps in the window, 2 more pass, while 3 more make 31 and
// all three are skipped. Skipped steps do not use up the window. A limit of 0 turns the check off,
// but the steps are still recorded.
void Orchestrator::State::rate_limit(Run& run) {
  detail::StageState& stage = run.stage;
  if (stage.input != InputPart::Pending) return;
  // Entries are appended in time order, so expired ones are all at the front. One that is exactly
  // kRateWindow old no longer counts.
  const Instant at = now();
  while (!input_window.empty() && at - input_window.front() >= kRateWindow) input_window.pop_front();
  const std::uint32_t max = run.profile->profile.input.max_actions_per_min;
  if (max != 0 && input_window.size() + stage.input_steps.size() > max) {
    for (std::size_t step : stage.input_steps) skip_action(run, step, SkipReason::RateLimit);
    stage.input = InputPart::Done;
    // The lane is freed at once so that another run can use it while this stage may still be
    // speaking.
    if (input_lane.owner == run.id) input_lane.owner.reset();
    return;
  }
  input_window.insert(input_window.end(), stage.input_steps.size(), at);
}

// Builds the state for the group at stage_index and queues the run for the lanes it needs, but
// starts nothing. When no group is left, the run ends as completed. That erases it from in_flight,
// so callers must not touch run after this call.
void Orchestrator::State::setup_stage(Run& run) {
  if (run.stage_index >= run.rule->groups.size()) {
    end_run(run.id, std::nullopt);
    return;
  }
  run.stage = {};
  detail::StageState& stage = run.stage;
  const std::vector<std::size_t>& group = run.rule->groups[run.stage_index];
  const auto& steps = *run.steps;
  for (std::size_t step : group) {
    const bool failed = std::holds_alternative<detail::PlannedFailed>(steps[step]);
    const bool blocked_input = std::holds_alternative<detail::PlannedInput>(steps[step]) && !run.input_permitted;
    // Steps that fail or are skipped below are not marked as running; they go straight to their
    // final status.
    if (!failed && !blocked_input) journal.action_running(run.id, step);
  }
  std::vector<std::shared_ptr<const keys_inject::InputPlan>> plans;
  for (std::size_t step : group) {
    std::visit(
        [&](const auto& planned) {
          using P = std::decay_t<decltype(planned)>;
          if constexpr (std::is_same_v<P, detail::PlannedWait>) {
            stage.has_wait = true;
            // Waits in one group run side by side, so the longest counts: 1000 and 3000 give 3000.
            stage.wait_ms = std::max(stage.wait_ms, planned.ms);
          } else if constexpr (std::is_same_v<P, detail::PlannedFailed>) {
            fail_action(run, step, planned.code);
          } else if constexpr (std::is_same_v<P, detail::PlannedInput>) {
            if (run.input_permitted) {
              plans.push_back(planned.plan);
              stage.input_steps.push_back(step);
            } else {
              skip_action(run, step, SkipReason::InputDisabled);
            }
          } else {
            constexpr bool kSound = std::is_same_v<P, detail::PlannedSound>;
            const std::uint64_t ticket = next_id();
            // The duration is an assumption until VoicePrepared brings the real one. Deadlines for
            // a clip's start and end are built on it, so a clip played without preparation keeps
            // the assumed length.
            stage.speech.push_back({step, ticket, kSound, EntryState::Preparing, std::nullopt,
                                    kSound ? kAssumedSoundMs : kAssumedSpeechMs});
            // on_voice() finds the run through this map. Whoever gives up a clip must erase its
            // ticket, so that late answers are dropped.
            tickets[ticket] = run.id;
          }
        },
        steps[step]);
  }
  if (plans.size() == 1) {
    // A single plan is shared as it is. Only several plans need a merged copy.
    stage.plan = plans.front();
  } else if (plans.size() > 1) {
    auto merged = std::make_shared<keys_inject::InputPlan>();
    for (const auto& plan : plans) {
      merged->steps.insert(merged->steps.end(), plan->steps.begin(), plan->steps.end());
      merged->total_us = std::max(merged->total_us, plan->total_us);
    }
    // Interleaves the plans by time, and the stable sort keeps group order for equal times. Steps
    // at 0 and 50000 merged with steps at 0 and 20000 run as 0 (first plan), 0 (second plan),
    // 20000, 50000. The total is that of the longest plan, not the sum.
    std::ranges::stable_sort(merged->steps, {}, &keys_inject::TimedStep::at_us);
    stage.plan = std::move(merged);
  }
  if (stage.plan) stage.input = InputPart::Pending;
  // A stage that needs both lanes joins both lists in one go, so two such runs stand in the same
  // order in each list and cannot block each other.
  if (!stage.speech.empty()) speech_lane.waiting.push_back(run.id);
  if (stage.input == InputPart::Pending) input_lane.waiting.push_back(run.id);
}

// Starts a stage whose lanes are taken. Speech together with input is prepared first, so that the
// input can be sent when the sound really starts. Anything else goes out directly.
void Orchestrator::State::start_stage(Run& run) {
  detail::StageState& stage = run.stage;
  const Instant at = now();
  if (stage.has_wait) stage.wait_deadline = at + ms(stage.wait_ms);
  const auto& steps = *run.steps;
  if (!stage.speech.empty() && stage.input == InputPart::Pending) {
    // While this deadline is set, the stage is in its preparing phase. on_voice() and sweep() both
    // use it to tell the phases apart, and begin_playback() clears it.
    stage.preparation_deadline = at + ms(ports.tts_timeout_ms);
    for (const detail::SpeechEntry& entry : stage.speech) {
      if (const auto* speak = std::get_if<detail::PlannedSpeak>(&steps[entry.step])) {
        ports.voice->prepare_speech(entry.ticket, speak->text, speak->preset, std::nullopt);
      } else {
        const auto& sound = std::get<detail::PlannedSound>(steps[entry.step]);
        ports.voice->prepare_sound(entry.ticket, sound.path, sound.volume);
      }
    }
  } else {
    // Sums the lengths of the clips ahead, since each clip may have to wait for those before it.
    // With two sounds, the second gets 30000 ms more than the first before it counts as not
    // started.
    std::chrono::milliseconds before{0};
    for (detail::SpeechEntry& entry : stage.speech) {
      if (const auto* speak = std::get_if<detail::PlannedSpeak>(&steps[entry.step])) {
        ports.voice->speak_now(entry.ticket, speak->text, speak->preset, std::nullopt, speak->policy);
      } else {
        const auto& sound = std::get<detail::PlannedSound>(steps[entry.step]);
        ports.voice->play_sound_now(entry.ticket, sound.path, sound.policy, sound.volume);
      }
      entry.state = EntryState::AwaitingStart;
      entry.deadline = at + ms(ports.tts_timeout_ms) + before + kStartGrace;
      before += ms(entry.duration_ms);
    }
    // Input still pending in this branch means the stage has no speech, so there is no start to
    // wait for.
    if (stage.input == InputPart::Pending) send_input(run);
    if (!stage.speech.empty()) take_latency(run);
  }
  // Moves on at once when nothing is outstanding, for example when every step failed or was
  // skipped during setup.
  complete_check(run);
}

// Ends the preparing phase, either because every clip has been answered or because its deadline
// passed. Clips still preparing are given up, the prepared ones are ordered to play, and the input
// is held until the sound starts.
void Orchestrator::State::begin_playback(Run& run) {
  detail::StageState& stage = run.stage;
  stage.preparation_deadline.reset();
  const Instant at = now();
  for (detail::SpeechEntry& entry : stage.speech) {
    if (entry.state != EntryState::Preparing) continue;
    ports.voice->cancel(entry.ticket);
    tickets.erase(entry.ticket);
    entry.state = EntryState::Finished;
    fail_action(run, entry.step, "TTS_PREPARE_TIMEOUT");
  }
  std::chrono::milliseconds before{0};
  bool awaiting = false;
  for (detail::SpeechEntry& entry : stage.speech) {
    if (entry.state != EntryState::Prepared) continue;
    const auto& planned = (*run.steps)[entry.step];
    const TtsPolicy policy = std::holds_alternative<detail::PlannedSpeak>(planned)
                                 ? std::get<detail::PlannedSpeak>(planned).policy
                                 : std::get<detail::PlannedSound>(planned).policy;
    ports.voice->play_prepared(entry.ticket, policy);
    entry.state = EntryState::AwaitingStart;
    // The clips are ready, so no preparation time is added here. Clips of 2000 and 4000 ms must
    // start within 3500 and 5500 ms.
    entry.deadline = at + before + kStartGrace;
    before += ms(entry.duration_ms);
    awaiting = true;
  }
  if (stage.input == InputPart::Pending) {
    if (awaiting) {
      // This is the latest moment for the input. A VoiceStarted answer can send it earlier or set
      // the exact instant, and sweep() sends it if no start is reported in time.
      stage.input_start_deadline = at + kStartGrace;
    } else {
      send_input(run);
    }
  }
  take_latency(run);
  complete_check(run);
}

// Hands the merged plan over as one job. If it is refused, all input steps fail and the input part
// is done; callers run complete_check() afterwards to move the stage on.
void Orchestrator::State::send_input(Run& run) {
  detail::StageState& stage = run.stage;
  stage.input_start_deadline.reset();
  const std::uint64_t job_id = next_id();
  const TargetSpec& target = run.profile->profile.input.target;
  keys_inject::InputJob job{job_id,
                            {static_cast<keys_inject::TargetKind>(target.kind), run.profile->target.value},
                            stage.plan,
                            std::nullopt,
                            0};
  switch (ports.input->submit(std::move(job))) {
    case keys_inject::Submit::Accepted:
      stage.input = InputPart::Sent;
      stage.job_id = job_id;
      // Registered only after acceptance, so a refused job leaves no entry that waits for an
      // answer.
      input_jobs[job_id] = run.id;
      take_latency(run);
      return;
    case keys_inject::Submit::Full:
      for (std::size_t step : stage.input_steps) fail_action(run, step, "INPUT_QUEUE_FULL");
      break;
    case keys_inject::Submit::Closed:
      for (std::size_t step : stage.input_steps) fail_action(run, step, "INPUT_CLOSED");
      break;
  }
  stage.input = InputPart::Done;
}

// Only the first output of a run is measured, counted from the moment it was queued. Test runs set
// the flag but add no sample.
void Orchestrator::State::take_latency(Run& run) {
  if (run.produced_output) return;
  run.produced_output = true;
  if (!run.test) latency.add(now() - run.enqueued_at);
}

// Frees each lane as soon as its part is done, even if the other part or a wait is still going.
// The stage advances once speech, input and wait are all over; no speech at all counts as done.
// Advancing can end and erase the run, so this has to be the caller's last use of it.
void Orchestrator::State::complete_check(Run& run) {
  detail::StageState& stage = run.stage;
  const bool speech_done =
      std::ranges::all_of(stage.speech, [](const auto& e) { return e.state == EntryState::Finished; });
  const bool input_done = stage.input == InputPart::None || stage.input == InputPart::Done;
  if (speech_done && speech_lane.owner == run.id) speech_lane.owner.reset();
  if (input_done && input_lane.owner == run.id) input_lane.owner.reset();
  if (!stage.started || !speech_done || !input_done) return;
  // Nothing answers when a wait is over; sweep() comes back here once the deadline has passed.
  if (stage.wait_deadline && now() < *stage.wait_deadline) return;
  for (std::size_t step : run.rule->groups[run.stage_index]) journal.action_done(run.id, step);
  ++run.stage_index;
  setup_stage(run);
}

void Orchestrator::State::after_voice_answer(Run& run) {
  detail::StageState& stage = run.stage;
  const bool all_started = std::ranges::all_of(stage.speech, [](const auto& e) {
    return e.state == EntryState::Started || e.state == EntryState::Finished;
  });
  // Covers clips that failed or finished without ever reporting a start: once none is left to
  // start, held input goes out. Input that was moved to a reported instant is left for sweep().
  if (stage.input == InputPart::Pending && stage.input_start_deadline && !stage.input_start_moved && all_started) {
    send_input(run);
  }
  complete_check(run);
}

void Orchestrator::State::on_voice(std::uint64_t ticket, const VoiceAnswer& answer) {
  const auto owner = tickets.find(ticket);
  // Answers for tickets that were cancelled or already finished end here without effect.
  if (owner == tickets.end()) return;
  const std::uint64_t run_id = owner->second;
  Run* run = in_flight_run(run_id);
  if (run == nullptr) return;
  detail::StageState& stage = run->stage;
  auto entry = std::ranges::find(stage.speech, ticket, &detail::SpeechEntry::ticket);
  if (entry == stage.speech.end()) return;
  const bool preparing_phase = stage.preparation_deadline.has_value();
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, VoicePrepared>) {
          // Answers that do not fit the entry's state are ignored, so a repeated or late one
          // changes nothing. The return leaves only the lambda; the checks below the visit still
          // run.
          if (entry->state != EntryState::Preparing) return;
          entry->state = EntryState::Prepared;
          entry->duration_ms = a.duration_ms;
        } else if constexpr (std::is_same_v<A, VoiceStarted>) {
          if (entry->state != EntryState::AwaitingStart) return;
          // A reported instant is carried over to this clock by its distance from the present.
          const Instant at = a.at ? now() + (*a.at - std::chrono::steady_clock::now()) : now();
          entry->state = EntryState::Started;
          // A 2000 ms clip that starts now has 7000 ms to report its end before sweep() cancels
          // it.
          entry->deadline = at + ms(entry->duration_ms) + kEndGrace;
          if (stage.input == InputPart::Pending && stage.input_start_deadline && !stage.input_start_moved) {
            // The first reported start decides when the input goes. A start that is due within 2
            // ms sends it now; a later one moves the deadline to that instant, and the flag stops
            // following clips from moving it again.
            if (at <= now() + kStartNowSlack) {
              send_input(*run);
            } else {
              stage.input_start_deadline = at;
              stage.input_start_moved = true;
            }
          }
        } else if constexpr (std::is_same_v<A, VoiceFinished>) {
          entry->state = EntryState::Finished;
          tickets.erase(ticket);
        } else {
          entry->state = EntryState::Finished;
          tickets.erase(ticket);
          fail_action(*run, entry->step, a.code);
        }
      },
      answer);
  if (preparing_phase) {
    const bool still_preparing =
        std::ranges::any_of(stage.speech, [](const auto& e) { return e.state == EntryState::Preparing; });
    // Playback begins only when the last clip is answered, so a failed preparation also counts as
    // an answer.
    if (!still_preparing) begin_playback(*run);
    return;
  }
  after_voice_answer(*run);
}

void Orchestrator::State::on_input(std::uint64_t job_id, const keys_inject::InputEvent& answer) {
  // A start is not a final answer, so the job stays registered for the one that ends it.
  if (std::holds_alternative<keys_inject::InputStarted>(answer)) return;
  const auto owner = input_jobs.find(job_id);
  if (owner == input_jobs.end()) return;
  const std::uint64_t run_id = owner->second;
  input_jobs.erase(owner);
  Run* run = in_flight_run(run_id);
  if (run == nullptr) return;
  detail::StageState& stage = run->stage;
  // An answer that is none of the kinds below leaves the steps alone, and complete_check() marks
  // them done.
  stage.input = InputPart::Done;
  if (std::holds_alternative<keys_inject::InputCancelled>(answer)) {
    for (std::size_t step : stage.input_steps) journal.action_cancelled(run_id, step);
  } else if (const auto* skipped = std::get_if<keys_inject::InputSkip>(&answer)) {
    const SkipReason reason = skip_reason_of(skipped->kind);
    for (std::size_t step : stage.input_steps) {
      // Counts and reports as skip_action() does, but the journal entry also keeps the wanted
      // target and the one found, empty if none was found.
      if (reason == SkipReason::Target) {
        if (!run->test) metrics.add_skipped(reason);
        journal.action_target_skipped(run_id, step, run->profile->target.value, skipped->found.value_or(""));
        ports.sink.report(ActionSkipped{run_id, run->rule->rule_id, step, reason});
      } else {
        skip_action(*run, step, reason);
      }
    }
  } else if (const auto* failed = std::get_if<keys_inject::InputFailed>(&answer)) {
    for (std::size_t step : stage.input_steps) fail_action(*run, step, input_failure_code(failed->error.kind));
  }
  complete_check(*run);
}

// Acts on deadlines that passed without an answer. It also lets stages whose wait is over move on,
// since complete_check() runs for each started stage that is not preparing.
void Orchestrator::State::sweep() {
  const Instant at = now();
  std::vector<std::uint64_t> ids;
  for (const auto& [id, run] : in_flight) ids.push_back(id);
  for (std::uint64_t id : ids) {
    Run* run = in_flight_run(id);
    if (run == nullptr || !run->stage.started) continue;
    detail::StageState& stage = run->stage;
    if (stage.preparation_deadline) {
      if (is_past(stage.preparation_deadline, at)) begin_playback(*run);
      // Until playback begins, no other deadline of this stage matters.
      continue;
    }
    for (detail::SpeechEntry& entry : stage.speech) {
      if (!is_past(entry.deadline, at)) continue;
      if (entry.state == EntryState::AwaitingStart || entry.state == EntryState::Started) {
        // Remembered before the state is overwritten, because the failure code depends on whether
        // the clip never started or never ended.
        const bool waiting_start = entry.state == EntryState::AwaitingStart;
        ports.voice->cancel(entry.ticket);
        tickets.erase(entry.ticket);
        entry.state = EntryState::Finished;
        fail_action(*run, entry.step, waiting_start ? "TTS_START_TIMEOUT" : "TTS_END_TIMEOUT");
      }
    }
    if (stage.input == InputPart::Pending && is_past(stage.input_start_deadline, at)) {
      // Reached when no start was reported in time or when the reported instant has come. The
      // input is sent in both cases.
      send_input(*run);
      complete_check(*run);
    } else {
      after_voice_answer(*run);
    }
  }
}

// Records a failure in the metrics, the journal and the report. It does not touch the stage, so
// the caller must mark the speech entry or the input as finished itself. Test runs stay out of the
// metrics.
void Orchestrator::State::fail_action(Run& run, std::size_t step, std::string_view code) {
  if (!run.test) ++metrics.actions_failed;
  journal.action_failed(run.id, step, category_of(code), code);
  ports.sink.report(ActionFailed{run.id, run.rule->rule_id, step, std::string(code)});
}

void Orchestrator::State::skip_action(Run& run, std::size_t step, SkipReason reason) {
  if (!run.test) metrics.add_skipped(reason);
  journal.action_skipped(run.id, step, reason);
  ports.sink.report(ActionSkipped{run.id, run.rule->rule_id, step, reason});
}

}  // namespace qv::live_actions
