// Tests of running queued runs: stages, speech with input, timeouts, rate limits and input answers.
#include <gtest/gtest.h>

#include "orchestrator_fixture.hpp"

namespace qv::live_actions {
namespace execution_test {
namespace {

using namespace std::chrono_literals;
using testing::action;
using testing::compiled_profile;
using testing::event_of;
using testing::rule_json;

// The variable makes the spoken text depend on the event: with the default user it becomes "Hola
// Rosa".
const std::string kSay = action("tts.say", R"("text": "Hola {nombre}")");
// Marked with_previous, so it shares a stage with the step before it. kKey below has no start
// value and therefore opens a stage of its own.
const std::string kKeyWith = action("keys.press", R"("keys": "ctrl+c", "start": "with_previous")");
const std::string kKey = action("keys.press", R"("keys": "a")");
// Has to be given explicitly; a profile compiled without it skips its key steps as InputDisabled.
const std::string kInputOn = R"("input": {"enabled": true})";

class Execution : public testing::OrchestratorTest {
 protected:
  // Collects the codes since sink.events was last cleared, in the order they were emitted.
  std::vector<std::string> failed_codes() {
    std::vector<std::string> out;
    for (const auto& f : sink.all<ActionFailed>()) out.push_back(f.code);
    return out;
  }
  std::vector<SkipReason> skipped_actions() {
    std::vector<SkipReason> out;
    for (const auto& s : sink.all<ActionSkipped>()) out.push_back(s.reason);
    return out;
  }
};

// The link has no engine behind it, so it answers a request itself by sending a failure back
// through the orchestrator's command channel. The answer must carry the ticket of the request, 7,
// to be matched to its step.
TEST_F(Execution, NoVoiceLinkFailsSpeechWithVoiceEngineInit) {
  auto [tx, rx] = async::unbounded<OrchestratorCommand>();
  NoVoiceLink link(tx);
  link.prepare_speech(7, "Hola", std::nullopt, std::nullopt);
  link.cancel(7);
  auto sent = rx.try_recv();
  ASSERT_TRUE(sent.has_value());
  const auto& voice_answer = std::get<command::Voice>(*sent);
  EXPECT_EQ(voice_answer.ticket, 7U);
  EXPECT_EQ(std::get<VoiceFailed>(voice_answer.answer).code, "VOICE_ENGINE_INIT");
  EXPECT_FALSE(rx.try_recv().has_value()) << "cancel sends nothing";
  EXPECT_EQ(VoiceEngineInitError::kCode, "VOICE_ENGINE_INIT");
}

// Speech that shares its stage with a key takes two steps, prepare and then play, so that both can
// be lined up. The voice answers Prepared, the play request goes out, and the key is timed by the
// start that the voice reports.
TEST_F(Execution, SpeechWithAKeyIsPreparedPlayedAndTheKeyFollowsTheReportedStart) {
  live(compiled_profile(rule_json("r", kSay + "," + kKeyWith), kInputOn));
  event(event_of(EventKind::Follow));
  const std::uint64_t ticket = voice->ticket_of("prepare");
  EXPECT_EQ(voice->calls, (std::vector<std::string>{"prepare " + std::to_string(ticket) + " Hola Rosa"}));
  answer_voice(ticket, VoicePrepared{1200});
  EXPECT_EQ(voice->calls.back(), "play " + std::to_string(ticket));
  EXPECT_TRUE(input->jobs.empty()) << "the key waits for the speech to start";
  // The reported start lies 300 ms ahead, so receiving the answer must not release the key yet.
  answer_voice(ticket, VoiceStarted{std::chrono::steady_clock::now() + 300ms});
  EXPECT_TRUE(input->jobs.empty());
  advance(300ms);
  ASSERT_EQ(input->jobs.size(), 1U) << "sent at the reported start";
  // The stage has two outputs, and the run is checked for completion after both the key and the
  // speech have been answered.
  answer_input(input->jobs[0].id, keys_inject::InputDone{4, {}});
  answer_voice(ticket, VoiceFinished{});
  ASSERT_EQ(sink.all<RunFinished>().size(), 1U);
  EXPECT_FALSE(sink.all<RunFinished>()[0].dropped.has_value());
  EXPECT_EQ(activity(1)[0].status, ActionStatus::Done);
}

// All three labels are there before any voice answer has come in, so the later stages are listed
// from the start. Steps with variables show the text filled for this event, and the fixed one
// keeps its compiled label.
TEST_F(Execution, StepsWithVariablesShowTheirFilledTextInTheActivity) {
  const std::string type_with = action("text.type", R"("text": "gg {nombre}")");
  const std::string type_plain = action("text.type", R"("text": "gg")");
  live(compiled_profile(rule_json("r", kSay + "," + type_with + "," + type_plain),
                        R"("input": {"enabled": true, "target": {"kind": "title", "value": "Juego"}})"));
  event(event_of(EventKind::Follow));
  const auto entries = activity(1);
  ASSERT_EQ(entries.size(), 1U);
  std::vector<std::string> labels;
  for (const auto& line : entries[0].actions) labels.push_back(line.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Decir «Hola Rosa»", "Escribir «gg Rosa»", "Escribir «gg»"}));
}

// The voice confirms the preparation but sends no VoiceStarted. The key is held for 3500 ms and
// then sent anyway: nothing at 3499 ms, one job a millisecond later.
TEST_F(Execution, WithoutAReportedStartTheKeyGoes3500MsAfterThePlayRequest) {
  live(compiled_profile(rule_json("r", kSay + "," + kKeyWith), kInputOn));
  event(event_of(EventKind::Follow));
  answer_voice(voice->ticket_of("prepare"), VoicePrepared{1000});
  advance(3499ms);
  EXPECT_TRUE(input->jobs.empty());
  advance(1ms);
  EXPECT_EQ(input->jobs.size(), 1U);
}

// A follow event carries no comment, so {{comment}} leaves nothing to say. The step fails by
// itself and the run moves on to the next stage.
TEST_F(Execution, BlankSpokenTextFailsWhileTheRestRuns) {
  live(compiled_profile(rule_json("r", action("tts.say", R"("text": "{{comment}}")") + "," + kKey), kInputOn));
  event(event_of(EventKind::Follow));
  EXPECT_EQ(failed_codes(), (std::vector<std::string>{"LIVE_TTS_TEXT_EMPTY"}));
  ASSERT_EQ(input->jobs.size(), 1U) << "the key of the next stage still runs";
  answer_input(input->jobs[0].id, keys_inject::InputDone{2, {}});
  // The run still counts as done; the failure is visible on the line of the speech step alone.
  EXPECT_EQ(activity(1)[0].status, ActionStatus::Done);
  EXPECT_EQ(activity(1)[0].actions[0].reason, "tts_failed");
}

TEST_F(Execution, InputRateLimitOfTwoAMinuteAndZeroForNoLimit) {
  for (const std::uint32_t max : {2U, 0U}) {
    sink.events.clear();
    live(compiled_profile(rule_json("r", kKey), R"("input": {"enabled": true, "max_actions_per_min": )" +
                                                   std::to_string(max) + "}"));
    for (int i = 0; i < 3; ++i) {
      event(event_of(EventKind::Follow));
      // With a limit of 2 the third event creates no job, so back() is the second one again.
      // Answering it twice has no effect.
      answer_input(input->jobs.back().id, keys_inject::InputDone{2, {}});
    }
    const auto skipped = skipped_actions();
    // Three presses against a limit of 2 leave exactly one skipped. With 0 none of the three is
    // skipped.
    if (max == 2) {
      EXPECT_EQ(skipped, (std::vector<SkipReason>{SkipReason::RateLimit}));
    } else {
      EXPECT_TRUE(skipped.empty());
    }
    // Moves past the one-minute window, so presses of this pass do not count against the next one.
    clock.advance(61s);
  }
}

// The profile leaves input off, so the key is skipped and the speech has nothing to be lined up
// with. It is then sent as one speak request instead of prepare followed by play.
TEST_F(Execution, DisabledInputSkipsKeysAndStillSpeaks) {
  live(compiled_profile(rule_json("r", kSay + "," + kKeyWith)));
  event(event_of(EventKind::Follow));
  EXPECT_EQ(skipped_actions(), (std::vector<SkipReason>{SkipReason::InputDisabled}));
  EXPECT_TRUE(voice->calls[0].starts_with("speak ")) << "speech alone streams at once";
  EXPECT_TRUE(input->jobs.empty());
}

// The first run holds the input lane until its key is answered. By then the second has waited 1001
// ms against a limit of 1000, so it is dropped as Stale and no second job is created.
TEST_F(Execution, RunWaitingLongerThanStaleMsEndsStaleWithoutOutput) {
  live(compiled_profile(rule_json("r", kKey), R"("input": {"enabled": true, "stale_ms": 1000})"));
  event(event_of(EventKind::Follow));
  event(event_of(EventKind::Follow));
  ASSERT_EQ(input->jobs.size(), 1U) << "the second run waits for the input lane";
  advance(1001ms);
  answer_input(input->jobs[0].id, keys_inject::InputDone{2, {}});
  EXPECT_EQ(input->jobs.size(), 1U);
  EXPECT_EQ(sink.all<RunFinished>().back().dropped, SkipReason::Stale);
}

TEST_F(Execution, LateAndMisplacedVoiceAnswersChangeNothing) {
  live(compiled_profile(rule_json("r", kSay + "," + kKeyWith), kInputOn));
  event(event_of(EventKind::Follow));
  const std::uint64_t ticket = voice->ticket_of("prepare");
  // Started is valid after a play request, and none has been made yet, so no further call to the
  // voice may follow.
  answer_voice(ticket, VoiceStarted{});
  EXPECT_EQ(voice->calls.size(), 1U) << "Started while preparing is ignored";
  // Preparation has 3000 ms. When they run out the step fails and the ticket is cancelled, which
  // also frees the key that was waiting for the speech.
  advance(3000ms);
  EXPECT_EQ(failed_codes(), (std::vector<std::string>{"TTS_PREPARE_TIMEOUT"}));
  EXPECT_EQ(voice->calls.back(), "cancel " + std::to_string(ticket));
  ASSERT_EQ(input->jobs.size(), 1U) << "nothing to wait for: the key goes at once";
  answer_voice(ticket, VoicePrepared{500});
  EXPECT_EQ(voice->calls.back(), "cancel " + std::to_string(ticket)) << "a late Prepared plays nothing";
  answer_input(input->jobs[0].id, keys_inject::InputDone{4, {}});
  // The same answer again, after the run has ended: a second RunFinished would mean that the
  // finished job was still being tracked.
  answer_input(input->jobs[0].id, keys_inject::InputDone{4, {}});
  EXPECT_EQ(sink.all<RunFinished>().size(), 1U);
}

// Both waits share a stage and run side by side, so it ends after 500 ms and not after the sum of
// 700.
TEST_F(Execution, StageOfOnlyWaitsCompletesWithItsLongestWait) {
  live(compiled_profile(rule_json("r", action("wait", R"("ms": 200)") + "," +
                                           action("wait", R"("ms": 500, "start": "with_previous")"))));
  event(event_of(EventKind::Follow));
  advance(499ms);
  EXPECT_TRUE(sink.all<RunFinished>().empty());
  advance(1ms);
  EXPECT_EQ(sink.all<RunFinished>().size(), 1U);
}

// Speech sent in one request gets the preparation and the start limit together, 3000 + 3500 = 6500
// ms, before it counts as not started. Once it has started, a missing VoiceFinished is reported
// after 15000 + 5000 = 20000 ms.
TEST_F(Execution, StartAndEndTimeoutsOfSpeechSpokenAtOnce) {
  live(compiled_profile(rule_json("r", kSay)));
  event(event_of(EventKind::Follow));
  advance(3000ms + 3500ms - 1ms);
  EXPECT_TRUE(failed_codes().empty());
  advance(1ms);
  EXPECT_EQ(failed_codes(), (std::vector<std::string>{"TTS_START_TIMEOUT"}));
  sink.events.clear();
  event(event_of(EventKind::Follow));
  answer_voice(voice->ticket_of("speak"), VoiceStarted{});
  advance(15000ms + 5000ms);
  EXPECT_EQ(failed_codes(), (std::vector<std::string>{"TTS_END_TIMEOUT"}));
}

// Each case expects either a skip reason or a failure code, and the run must finish in both
// situations.
TEST_F(Execution, InputAnswersBecomeSkipsAndFailures) {
  struct Case {
    keys_inject::InputEvent answer;
    std::optional<SkipReason> skip;
    std::optional<std::string> code;
  };
  const std::vector<Case> cases = {
      {keys_inject::InputSkip{keys_inject::SkipKind::Target, {}, "editor"}, SkipReason::Target, std::nullopt},
      {keys_inject::InputSkip{keys_inject::SkipKind::Permission, "INPUT_HINT_LINUX_XTEST", {}}, SkipReason::Permission,
       std::nullopt},
      {keys_inject::InputFailed{{keys_inject::BackendErrorKind::UnsupportedKey, "f21"}}, std::nullopt,
       "INPUT_UNSUPPORTED_KEY"},
  };
  for (const Case& c : cases) {
    sink.events.clear();
    live(compiled_profile(rule_json("r", kKey), R"("input": {"enabled": true, "target": {"kind": "process", "value": "game"}})"));
    event(event_of(EventKind::Follow));
    ASSERT_FALSE(input->jobs.empty());
    // The target of the profile travels with the job, so the worker can compare it with the
    // application it finds.
    EXPECT_EQ(input->jobs.back().target, (keys_inject::InputTarget{keys_inject::TargetKind::Process, "game"}));
    answer_input(input->jobs.back().id, c.answer);
    if (c.skip) {
      EXPECT_EQ(skipped_actions(), std::vector<SkipReason>{*c.skip});
    }
    if (c.code) {
      EXPECT_EQ(failed_codes(), std::vector<std::string>{*c.code});
    }
    EXPECT_EQ(sink.all<RunFinished>().size(), 1U);
  }
  // Three cases ran, and the newest entry comes first, so index 2 is the first case, the one
  // refused because of its target. The name of the application found instead is kept in the
  // detail.
  const auto entry = activity(3)[2];
  EXPECT_EQ(entry.reason, "target");
  ASSERT_TRUE(entry.detail.has_value());
  EXPECT_EQ(entry.detail->found, "editor");
}

// When the worker refuses the job there will be no later answer to wait for. The step has to fail
// on submission, and the run has to end without any input answer or passing of time.
TEST_F(Execution, FullOrGoneInputWorkerFailsTheInputAtOnce) {
  for (const auto& [answer, code] : {std::pair{keys_inject::Submit::Full, "INPUT_QUEUE_FULL"},
                                      std::pair{keys_inject::Submit::Closed, "INPUT_CLOSED"}}) {
    sink.events.clear();
    live(compiled_profile(rule_json("r", kKey), kInputOn));
    input->answer = answer;
    event(event_of(EventKind::Follow));
    EXPECT_EQ(failed_codes(), std::vector<std::string>{code});
    EXPECT_EQ(sink.all<RunFinished>().size(), 1U);
  }
}

}  // namespace
}  // namespace execution_test
}  // namespace qv::live_actions
