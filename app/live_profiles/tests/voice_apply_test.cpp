// Tests of the live voice: the profile's voice part as the voice service gets it, what applying
// and priming ask of a real actions pipeline (warming, stopping the output, the 200 ms pause, the
// sound preload), the jobs the runtime posts, the "live-voice" thread's order, and the sound
// desk's requests.
#include "live_profiles/services/voice_apply.hpp"

#include <gtest/gtest.h>

#include "live_profiles/services/live_runtime.hpp"
#include "live_profiles/services/tts_actions.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/json/json.hpp"
#include "qv/keys_inject/recording_backend.hpp"
#include "qv/live_actions/compile.hpp"
#include "qv/log/capture_sink.hpp"
#include "runtime_fixture.hpp"
#include "voice_fixture.hpp"

namespace qv::app::live_profiles {
namespace voice_apply_test {
namespace {

using json::Value;
using testing::ActionsProbe;
using testing::FakeVoicePort;
namespace la = live_actions;
namespace va = voice_runtime::answer;

// Builds an answer that the tests deliver by hand with FakeVoicePort::hear, which calls the
// listeners on the calling thread.
voice_runtime::ActionAnswer event(voice_runtime::AnswerKind kind, std::uint64_t ticket) {
  return voice_runtime::ActionAnswer{std::move(kind), ticket, std::chrono::steady_clock::now(), 0};
}

// Writes "-" for a missing preset, so a preset that was left blank instead of removed would look
// different.
std::string prerender_text(const voice::LiveProfileVoice& voice) {
  std::string out;
  for (const voice_runtime::ActionText& text : voice.prerender) {
    out += text.text + "/" + text.preset_id.value_or("-") + ";";
  }
  return out;
}

TEST(ProfileVoice, OverridesPresetsAndTheReaderSwitch) {
  // A reader switched off forces enabled to false, even over an override of true; a reader
  // switched on adds nothing. Overrides that are not an object count as empty, but the switch is
  // still laid on top, as the row with 7 shows.
  const struct {
    const char* overrides;
    bool reader_enabled;
    const char* laid;
  } cases[] = {
      {R"({"volume": 40})", true, R"({"volume":40})"},
      {R"({"volume": 40, "enabled": true})", false, R"({"enabled":false,"volume":40})"},
      {R"([1, 2])", true, "{}"},
      {"7", false, R"({"enabled":false})"},
      {"null", true, "{}"},
  };
  for (const auto& c : cases) {
    const LiveVoicePlan plan{"p1", c.reader_enabled, *json::read_text<Value>(c.overrides), {}, {}};
    // Compared as text, so key order matters: enabled is written before volume even where the
    // overrides had them the other way round.
    EXPECT_EQ(profile_voice(plan).reader_overrides.dump(), c.laid) << c.overrides;
  }
  const LiveVoicePlan plan{std::nullopt, true, Value::object(),
                           {{"Gracias", std::nullopt}, {"Hola", " p2 "}, {"Chau", "  "}}, {}};
  const voice::LiveProfileVoice voice = profile_voice(plan);
  EXPECT_EQ(voice.preset_id, std::nullopt);
  EXPECT_EQ(prerender_text(voice), "Gracias/-;Hola/p2;Chau/-;") << "preset ids trimmed, blank ones none";
  for (const voice_runtime::ActionText& text : voice.prerender) EXPECT_EQ(text.lang, std::nullopt);
}

// Joins a fake port, a probe over real pipeline state and a sound desk. No lane runs, so posted
// jobs stay in the probe's queue and tickets change only through requests and the answers a test
// delivers.
class VoiceBridgeTest : public ::testing::Test {
 protected:
  VoiceBridgeTest() {
    // The port starts stopped, with ticket 42 already on the output, so each test can tell whether
    // the output was stopped.
    port_->actions = probe_;
    probe_->play(kPlaying);
  }

  // Records each pause with what the output and the fast lane held at that moment.
  LiveVoiceBridge bridge(std::function<void()> during_pause = {}) {
    // The bridge gets this function in place of a real sleep, so tests do not wait. It captures
    // the fixture, which must outlive the bridge.
    return LiveVoiceBridge(port_, desk_, [this, during_pause](std::chrono::milliseconds ms) {
      // jobs() empties the queue as it counts, so whatever was posted before the pause is missing
      // from later reads.
      pauses_.push_back(std::to_string(ms.count()) + " ms, output " + probe_->state(kPlaying) + ", jobs " +
                        std::to_string(probe_->jobs().size()));
      // Runs after the record is made, so a change made here affects only what the bridge does
      // next.
      if (during_pause) during_pause();
    });
  }

  static constexpr std::uint64_t kPlaying = 42;  // a voice command's ticket on the output
  async::VirtualClock clock_;
  log::ScopedCapture log_;
  std::shared_ptr<ActionsProbe> probe_ = std::make_shared<ActionsProbe>();
  std::shared_ptr<FakeVoicePort> port_ = std::make_shared<FakeVoicePort>();
  // Built from port_ and clock_, so it must stay declared after both.
  std::shared_ptr<SoundDesk> desk_ = SoundDesk::create(port_, clock_);
  std::vector<std::string> pauses_;
};

// One phrase and two sounds. It is the sounds that make applying stop the output and pause; a plan
// without them only warms.
const LiveVoicePlan kWithSounds{"p1", true, Value::object(), {{"Gracias", std::nullopt}},
                                {{"/s/a.wav", 0.8F}, {"/s/b.ogg", 1.0F}}};

// Follows the whole path of a plan: voice laid on the port, warm, output stopped, pause, one
// decode job for each sound, then the answers that settle the desk's tickets.
TEST_F(VoiceBridgeTest, ApplyWarmsStopsTheOutputPausesAndPreloadsEverySound) {
  port_->running = true;
  bridge().apply_profile_voice(kWithSounds);
  ASSERT_EQ(port_->applied.size(), 1U);
  ASSERT_TRUE(port_->applied[0]);
  EXPECT_EQ(port_->applied[0]->preset_id, "p1");
  EXPECT_EQ(prerender_text(*port_->applied[0]), "Gracias/-;");
  // The warm went first; the output was stopped before the pause and nothing was decoded yet.
  EXPECT_EQ(pauses_, (std::vector<std::string>{"200 ms, output none, jobs 1"}));
  // The warm is absent because the pause already took it from the queue. 1 and 2 are the desk's
  // local numbers, the low bits of the tickets, and 0.8 is printed as 0.80.
  EXPECT_EQ(probe_->jobs(), (std::vector<std::string>{"sound 1 /s/a.wav 0.80 decode", "sound 2 /s/b.ogg 1.00 decode"}));
  // A preload stays pending until its answer is heard, so both still count here.
  EXPECT_EQ(desk_->pending(), 2U);
  EXPECT_EQ(log_.count("live_profiles.sounds_preloaded"), 1U);

  // Prepared releases the ticket (the decoded sound stays cached); a failure only leaves a log.
  const std::uint64_t first = action_ticket(desk_->instance(), 1);
  EXPECT_EQ(probe_->state(first), "pending");
  port_->hear(event(va::Prepared{900, false}, first));
  EXPECT_EQ(probe_->state(first), "none");
  // A failure settles the ticket just as success does; otherwise pending() would stay at 1.
  port_->hear(event(va::Failed{"VOICE_SOUND_DECODE", "mal"}, action_ticket(desk_->instance(), 2)));
  EXPECT_EQ(desk_->pending(), 0U);
  EXPECT_EQ(log_.count("live_profiles.sound_failed"), 1U);
}

// Each row gives the full outcome of one apply. In all of them the port receives the profile
// voice, or its clearing, even when the runtime is stopped.
TEST_F(VoiceBridgeTest, WhatApplyingLeavesOutAndWhenItStops) {
  const struct {
    const char* name;
    bool running;
    std::optional<LiveVoicePlan> plan;
    bool stop_during_pause;  // the runtime stops while the bridge pauses
    std::vector<std::string> jobs;
    std::size_t pauses;
    const char* output;  // the playing ticket afterwards
    std::size_t preloaded_logs;
  } cases[] = {
      {"no plan clears and does nothing else", true, std::nullopt, false, {}, 0, "playing", 0},
      {"no sounds: warm only, the output plays on", true, LiveVoicePlan{}, false, {"warm"}, 0, "playing", 0},
      {"runtime stopped: only remembered", false, kWithSounds, false, {}, 0, "playing", 0},
      {"a refused preload stops the loop", true, kWithSounds, true, {}, 1, "none", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all rows, so the port, the pauses and the playing ticket are set
    // again for each one.
    port_->running = c.running;
    port_->applied.clear();
    pauses_.clear();
    probe_->play(kPlaying);
    bridge([&] {
      // Stopping the port here lets the warm and the output stop succeed and makes the first
      // preload fail.
      if (c.stop_during_pause) port_->running = false;
    }).apply_profile_voice(c.plan);
    ASSERT_EQ(port_->applied.size(), 1U);
    EXPECT_EQ(port_->applied[0].has_value(), c.plan.has_value());
    EXPECT_EQ(probe_->jobs(), c.jobs) << "after the pause, when there was one";
    EXPECT_EQ(pauses_.size(), c.pauses);
    EXPECT_EQ(probe_->state(kPlaying), c.output);
    // In the last row this shows that a refused preload leaves no ticket waiting for an answer
    // that cannot come.
    EXPECT_EQ(desk_->pending(), 0U);
    // The captured log is not cleared between rows; the count holds because no row expects a
    // preload log.
    EXPECT_EQ(log_.count("live_profiles.sounds_preloaded"), c.preloaded_logs);
  }
}

TEST_F(VoiceBridgeTest, ARefusedProfileVoiceIsLoggedAndTheRestGoesOn) {
  port_->running = true;
  // The fake records the profile first and then returns this error, as a port that refuses the
  // voice would.
  port_->apply_error = voice_core::VoiceError(voice_core::Code::InvalidInput, "perfil de lectura inexistente: p1");
  bridge().apply_profile_voice(LiveVoicePlan{"p1", true, Value::object(), {}, {}});
  const auto failed = log_.sink().events_with_key("live_profiles.voice_apply_failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].level, log::Level::Warn);
  EXPECT_EQ(failed[0].text("code"), "VOICE_INVALID_INPUT");
  // The warm is still posted, so a bad preset does not keep the live from having a ready engine.
  EXPECT_EQ(probe_->jobs(), (std::vector<std::string>{"warm"}));
}

TEST_F(VoiceBridgeTest, PrimeStopsTheOutputAndWarmsOnlyWithARuntime) {
  // The port is stopped, so with_actions refuses and the playing ticket stays where it is.
  bridge().prime_voice();
  EXPECT_EQ(probe_->state(kPlaying), "playing");
  EXPECT_TRUE(probe_->jobs().empty());
  port_->running = true;
  bridge().prime_voice();
  EXPECT_EQ(probe_->state(kPlaying), "none");
  EXPECT_EQ(probe_->jobs(), (std::vector<std::string>{"warm"}));
}

TEST_F(VoiceBridgeTest, TheThreadRunsJobsInOrderAndEndsWithItsLastSender) {
  port_->running = true;
  // The thread takes jobs from here on, while the test is still sending. The fake port has no
  // lock, so its fields are read only after the join.
  auto started = start_live_voice(std::make_shared<LiveVoiceBridge>(bridge()));
  ASSERT_TRUE(started.has_value());
  ASSERT_EQ(started->jobs.try_send(live_voice_job::Apply{LiveVoicePlan{}}), async::TrySend::Sent);
  ASSERT_EQ(started->jobs.try_send(live_voice_job::Prime{}), async::TrySend::Sent);
  ASSERT_EQ(started->jobs.try_send(live_voice_job::Apply{std::nullopt}), async::TrySend::Sent);
  { auto closing = std::move(started->jobs); }
  // Returns only because the block above moved the last sender away and destroyed it; with a
  // sender alive the thread would go on waiting for jobs.
  started->thread.join();
  // One warm comes from the empty plan and one from the prime; the final clearing posts none.
  EXPECT_EQ(probe_->jobs(), (std::vector<std::string>{"warm", "warm"}));
  // This is the prime's doing, since a plan without sounds leaves the output alone.
  EXPECT_EQ(probe_->state(kPlaying), "none");
  ASSERT_EQ(port_->applied.size(), 2U);
  EXPECT_TRUE(port_->applied[0].has_value());
  EXPECT_FALSE(port_->applied[1].has_value());
}

// "apply <preset or ->/<sounds>/<phrases>", "apply none" or "prime" for each job posted.
std::vector<std::string> posted(async::QueueReceiver<LiveVoiceJob>& rx) {
  // Empties the queue and keeps the order of posting, so one comparison checks both which jobs
  // came and when.
  std::vector<std::string> out;
  while (auto job = rx.try_recv()) {
    if (const auto* apply = std::get_if<live_voice_job::Apply>(&*job)) {
      out.push_back(apply->plan ? "apply " + apply->plan->preset_id.value_or("-") + "/" +
                                      std::to_string(apply->plan->sounds.size()) + "/" +
                                      std::to_string(apply->plan->prerender.size()) +
                                      (apply->plan->reader_enabled ? "" : " reader off")
                                : "apply none");
    } else {
      out.emplace_back("prime");
    }
  }
  return out;
}

// Drives the runtime alone, with no bridge or thread behind the queue, and checks which calls post
// a job.
TEST(LiveRuntimeVoice, ProfilesLivesAndTestModePostTheirJobs) {
  async::VirtualClock clock;
  // Declared before the runtime because the factory captures it by reference.
  auto held = testing::held_orchestrator();
  LiveRuntime runtime([&](std::uint32_t) -> std::expected<OrchestratorPtr, std::string> { return held.handle; },
                      std::make_unique<keys_inject::RecordingBackend>(std::make_shared<keys_inject::RecordingLog>()),
                      clock, [] { return true; });
  // The single rule holds one tts.say and one sound.play, hence the "/1/1" expected below: one
  // sound to preload and one phrase to prerender.
  auto document = json::read_text<Value>(
      R"({"schema": "live-profile/v1", "name": "Voz", "voice": {"preset_id": "p1", "reader_enabled": false},)"
      R"( "rules": [{"rule_id": "r1", "name": "R", "enabled": true, "priority": 5, "cooldown_seconds": 0,)"
      R"( "trigger": {"type": "comment", "match": "contains", "text": "hola", "case_sensitive": false},)"
      R"( "actions": [{"action_key": "tts.say", "params": {"text": "Gracias"}},)"
      R"( {"action_key": "sound.play", "params": {"file": "/s/a.wav", "volume": 50}}]}]})");
  ASSERT_TRUE(document.has_value());
  auto compiled = la::compile_lenient(*document);
  ASSERT_TRUE(compiled.has_value());
  auto profile = std::make_shared<const la::CompiledProfile>(std::move(*compiled));

  runtime.set_profile(profile);  // no queue yet: dropped
  auto [tx, rx] = async::unbounded<LiveVoiceJob>();
  runtime.set_live_voice(std::move(tx));
  runtime.set_profile(profile);
  runtime.start(3000);  // a rebuild posts nothing
  runtime.arm_live(testing::kLiveA);
  runtime.disarm_live();
  runtime.set_test_mode(true);
  runtime.set_test_mode(false);
  runtime.set_profile(nullptr);
  // The first apply is missing because it came before the queue was set. The four live and test
  // mode calls give just two primes, and the null profile gives "apply none" rather than no job.
  EXPECT_EQ(posted(rx), (std::vector<std::string>{"apply p1/1/1 reader off", "prime", "prime", "apply none"}));
  runtime.set_live_voice(std::nullopt);
  EXPECT_TRUE(rx.is_closed()) << "dropping the runtime's sender closes the queue";
  // With the sender gone the job is dropped, and arming a live must still work.
  runtime.arm_live(testing::kLiveA);
  EXPECT_FALSE(rx.try_recv().has_value());
}

// Runs a check and a preview side by side and delivers their answers in reverse order, so each
// result must be matched by ticket.
TEST_F(VoiceBridgeTest, SoundChecksStopTheOutputAndPreviewsDuckAtTheCappedVolume) {
  async::testing::Loop loop;
  port_->running = true;
  // No volume is given, so the check uses 0.80, as the job list below shows.
  auto checked = loop.start(desk_->check("/s/a.wav", std::nullopt));
  loop.run();
  EXPECT_EQ(probe_->state(kPlaying), "none") << "a check stops what the actions output plays";
  // The path is trimmed and the volume capped: 150 becomes 100 percent, which is 1.00 in the job.
  auto previewed = loop.start(desk_->preview(" /s/b.ogg ", 150));
  loop.run();
  EXPECT_EQ(probe_->jobs(), (std::vector<std::string>{"sound 1 /s/a.wav 0.80 decode", "sound 2 /s/b.ogg 1.00 play"}));
  EXPECT_EQ(probe_->state(action_ticket(desk_->instance(), 2)), "pending duck");
  // A preview is settled once its sound starts, so its result has no duration. A check waits for
  // Prepared and reports the 1200 ms it carries.
  port_->hear(event(va::Started{}, action_ticket(desk_->instance(), 2)));
  port_->hear(event(va::Prepared{1200, false}, action_ticket(desk_->instance(), 1)));
  // Delivering an answer does not finish the waiting tasks by itself; the loop has to run again
  // before their results are read.
  loop.run();
  ASSERT_TRUE(checked.returned());
  EXPECT_EQ(checked.value(), (SoundCheck{true, 1200, std::nullopt}));
  ASSERT_TRUE(previewed.returned());
  EXPECT_EQ(previewed.value(), (SoundCheck{true, std::nullopt, std::nullopt}));
  // The ticket is still in the table: releasing it, as a finished preload does, would give "none"
  // and cut the sound off.
  EXPECT_EQ(probe_->state(action_ticket(desk_->instance(), 2)), "pending duck") << "a preview plays on";
}

}  // namespace
}  // namespace voice_apply_test
}  // namespace qv::app::live_profiles
