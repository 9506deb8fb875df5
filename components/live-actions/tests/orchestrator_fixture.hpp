// orchestrator_fixture.hpp - an orchestrator stepped by hand on a fake clock, with fake ports.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "event_fixture.hpp"
#include "profile_fixture.hpp"
#include "qv/live_actions/compile.hpp"
#include "qv/live_actions/orchestrator.hpp"

namespace qv::live_actions::testing {

using namespace std::chrono_literals;

// Lets a test step an Orchestrator by hand: the clock stands still until a test moves it, and the
// voice, input, sink and timer ports record what they are given without answering.
// OrchestratorTest wires these fakes to one orchestrator and follows each command, event or clock
// step with housekeeping(), so the effects can be read from the recordings once the helper
// returns. Replies of the voice engine or the input worker are played by the test through
// answer_voice and answer_input. Queries travel as commands too, each carrying a oneshot sender
// for its result.
class FakeClock final : public EngineClock {
 public:
  [[nodiscard]] Instant now() const override { return now_; }
  [[nodiscard]] std::int64_t now_ms() const override { return wall_ms_; }
  // Moves both clocks by the same step, but the wall clock drops fractions of a millisecond: 30s -
  // 1us adds 29999 to wall_ms_, and the lost part is not carried into the next call.
  void advance(std::chrono::steady_clock::duration by) {
    now_ += by;
    wall_ms_ += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
  }

  // Starts far from the clock's epoch, so a default Instant{} lies well in the past instead of
  // being equal to now.
  Instant now_ = Instant{} + 1000h;
  std::int64_t wall_ms_ = 1'800'000'000'000;
};

// Records every call as a line: "prepare 7 Hola", "play 7", "speak 7 Hola", "sound 7 /a.wav", "cancel 7".
class FakeVoice final : public VoiceLink {
 public:
  void prepare_speech(std::uint64_t t, const std::string& text, const std::optional<std::string>&,
                      const std::optional<std::string>&) override {
    calls.push_back("prepare " + std::to_string(t) + " " + text);
  }
  void play_prepared(std::uint64_t t, TtsPolicy) override { calls.push_back("play " + std::to_string(t)); }
  void speak_now(std::uint64_t t, const std::string& text, const std::optional<std::string>&,
                 const std::optional<std::string>&, TtsPolicy) override {
    calls.push_back("speak " + std::to_string(t) + " " + text);
  }
  void prepare_sound(std::uint64_t t, const std::string& path, float) override {
    calls.push_back("prepare_sound " + std::to_string(t) + " " + path);
  }
  void play_sound_now(std::uint64_t t, const std::string& path, TtsPolicy, float) override {
    calls.push_back("sound " + std::to_string(t) + " " + path);
  }
  void cancel(std::uint64_t t) override { calls.push_back("cancel " + std::to_string(t)); }

  // The ticket named by the last call that starts with `verb`.
  [[nodiscard]] std::uint64_t ticket_of(std::string_view verb) const {
    // Searches from the back so the latest call wins. The space after the verb keeps "prepare"
    // from matching "prepare_sound 7 ...", and stoull stops at the first non-digit, so "7 Hola"
    // yields 7.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->starts_with(std::string(verb) + " ")) {
        return std::stoull(it->substr(verb.size() + 1));
      }
    }
    ADD_FAILURE() << "no " << verb << " call";
    return 0;
  }

  std::vector<std::string> calls;
};

class FakeInput final : public InputPort {
 public:
  keys_inject::Submit submit(keys_inject::InputJob job) override {
    // A refused job is not recorded, so `jobs` lists just what was accepted while a test sets
    // `answer` to something else.
    if (answer == keys_inject::Submit::Accepted) jobs.push_back(std::move(job));
    return answer;
  }
  void flush() override { ++flushes; }

  keys_inject::Submit answer = keys_inject::Submit::Accepted;
  std::vector<keys_inject::InputJob> jobs;
  int flushes = 0;
};

class FakeSink final : public OrchestratorSink {
 public:
  void report(OrchestratorEvent event) override { events.push_back(std::move(event)); }
  template <class T>
  [[nodiscard]] std::vector<T> all() const {
    std::vector<T> out;
    for (const auto& e : events) {
      if (const T* t = std::get_if<T>(&e)) out.push_back(*t);
    }
    return out;
  }
  std::vector<OrchestratorEvent> events;
};

class FakeTimer final : public TimerPort {
 public:
  // Nothing fires by itself: a test that wants the wake advances the clock and sends
  // command::Wake.
  void arm(Instant deadline) override { armed.push_back(deadline); }
  std::vector<Instant> armed;
};

inline std::shared_ptr<const CompiledProfile> compiled_profile(std::string_view rules, std::string_view top = "") {
  auto out = compile_profile(profile_of(profile_json(rules, top)));
  EXPECT_TRUE(out.has_value());
  // A profile that does not compile marks the test failed, yet the caller still gets a non-null,
  // empty profile to go on with.
  return std::make_shared<const CompiledProfile>(out ? std::move(*out) : CompiledProfile{});
}

inline std::string action(std::string_view key, std::string_view params) {
  // `params` is the inside of the object and is pasted unescaped: action("wait", "\"ms\": 5")
  // gives {"action_key": "wait", "params": {"ms": 5}}.
  return R"({"action_key": ")" + std::string(key) + R"(", "params": {)" + std::string(params) + "}}";
}

class OrchestratorTest : public ::testing::Test {
 protected:
  OrchestratorTest() { rebuild(); }

  void rebuild(std::uint32_t tts_timeout_ms = 3000) {
    auto input_port = std::make_unique<FakeInput>();
    // Taken before the move, because the orchestrator owns the port from then on. Calling
    // rebuild() again destroys the old port, so an earlier copy of this pointer dangles; the other
    // fakes keep their recordings.
    input = input_port.get();
    orchestrator = std::make_unique<Orchestrator>(
        OrchestratorPorts{clock, voice, std::move(input_port), sink, timer, counters, tts_timeout_ms});
  }

  // One command followed by the loop's housekeeping, as the loop does.
  void send(OrchestratorCommand command) {
    // A false result fails the test and skips the housekeeping, but the ASSERT leaves just this
    // function, so the caller carries on.
    ASSERT_TRUE(orchestrator->handle(std::move(command)));
    orchestrator->housekeeping();
  }
  void event(RuleEvent e) {
    orchestrator->intake(std::move(e));
    orchestrator->housekeeping();
  }
  void advance(std::chrono::steady_clock::duration by) {
    clock.advance(by);
    orchestrator->housekeeping();
  }
  // Sends the command `make` builds around a reply sender and returns the reply.
  template <class T, class Make>
  T ask(Make make) {
    auto [tx, rx] = async::oneshot<T>();
    send(make(std::move(tx)));
    // try_recv does not wait, so the reply must have been sent by the time send() returns. Without
    // one the test fails and gets T{}, which for Fired is a success with no runs.
    auto value = rx.try_recv();
    EXPECT_TRUE(value.has_value());
    return value ? std::move(*value) : T{};
  }
  StatusSnapshot status() {
    return ask<StatusSnapshot>([](auto reply) { return command::Status{std::move(reply)}; });
  }
  std::vector<ActivityEntry> activity(std::size_t limit = 200) {
    return ask<ActivityReply>([limit](auto reply) { return command::Activity{limit, std::move(reply)}; }).entries;
  }
  CooldownState cooldown_state() {
    return ask<CooldownState>([](auto reply) { return command::GetCooldownState{std::move(reply)}; });
  }
  std::uint64_t clear_queue() {
    return ask<std::uint64_t>([](auto reply) { return command::ClearQueue{std::move(reply)}; });
  }
  std::uint64_t cancel_test_runs() {
    return ask<std::uint64_t>([](auto reply) { return command::CancelTestRuns{std::move(reply)}; });
  }
  bool cancel_run(std::uint64_t id) {
    return ask<bool>([id](auto reply) { return command::CancelRun{id, std::move(reply)}; });
  }
  using Fired = std::expected<std::vector<std::uint64_t>, UnknownRule>;
  Fired test_fire(std::shared_ptr<const CompiledProfile> profile, RuleEvent e, std::optional<std::string> rule) {
    return ask<Fired>([&](auto reply) {
      return command::TestFire{std::move(profile), std::move(e), std::move(rule), std::move(reply)};
    });
  }
  void answer_voice(std::uint64_t ticket, VoiceAnswer answer) { send(command::Voice{ticket, std::move(answer)}); }
  void answer_input(std::uint64_t job, keys_inject::InputEvent answer) {
    send(command::Input{job, std::move(answer)});
  }
  void live(std::shared_ptr<const CompiledProfile> profile) {
    send(command::SetProfile{std::move(profile)});
    send(command::LiveStarted{kLive});
  }

  FakeClock clock;
  std::shared_ptr<FakeVoice> voice = std::make_shared<FakeVoice>();
  FakeInput* input = nullptr;
  FakeSink sink;
  FakeTimer timer;
  IntakeCounters counters;
  // Declared last so that it is destroyed first, while the clock, sink, timer and counters it was
  // built with still exist.
  std::unique_ptr<Orchestrator> orchestrator;
};

}  // namespace qv::live_actions::testing
