// Tests of the live runtime and its commands: what a rebuild replays, the answers without an
// orchestrator, the reply deadlines and the stop that aborts input; the reports as JSON; and the
// whole road from a captured comment to a key press through a real orchestrator.
#include "live_profiles/services/live_runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "live_profiles/commands/runtime_commands.hpp"
#include "live_profiles/models/run_reports.hpp"
#include "live_profiles/services/bridge.hpp"
#include "live_profiles/services/status_sink.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/keys_inject/recording_backend.hpp"
#include "qv/live_actions/compile.hpp"
#include "qv/live_actions/profile_json.hpp"
#include "runtime_fixture.hpp"
#include "service_fixture.hpp"

namespace qv::app::live_profiles {
namespace runtime_test {
namespace {

using namespace testing;
using json::Value;
namespace la = live_actions;

std::unique_ptr<keys_inject::InputBackend> recording(std::shared_ptr<keys_inject::RecordingLog> log = nullptr) {
  return std::make_unique<keys_inject::RecordingBackend>(log ? log : std::make_shared<keys_inject::RecordingLog>());
}

std::shared_ptr<const la::CompiledProfile> compiled(const std::string& document) {
  auto value = json::read_text<Value>(document);
  EXPECT_TRUE(value.has_value());
  auto out = la::compile_lenient(*value);
  EXPECT_TRUE(out.has_value());
  return std::make_shared<const la::CompiledProfile>(std::move(*out));
}

// "a" pressed on a comment containing "hola", input on, any target.
const char* const kPressA =
    R"({"schema": "live-profile/v1", "name": "Teclas", "input": {"enabled": true}, "rules": [{"rule_id": "r1",)"
    R"( "name": "A", "enabled": true, "priority": 5, "cooldown_seconds": 0,)"
    R"( "trigger": {"type": "comment", "match": "contains", "text": "hola", "case_sensitive": false},)"
    R"( "actions": [{"action_key": "keys.press", "params": {"keys": "a"}}]}]})";

class HeldRuntime : public ::testing::Test {
 protected:
  HeldRuntime()
      : runtime_([this](std::uint32_t tts) -> std::expected<OrchestratorPtr, std::string> {
          timeouts_.push_back(tts);
          if (fail_next_) return std::unexpected(std::string("sin hilos"));
          held_.push_back(held_orchestrator(input_));
          return held_.back().handle;
        }, recording(log_), clock_, [this] { return allowed_; }) {}

  std::vector<std::string> commands(HeldOrchestrator& held) {
    std::vector<std::string> out;
    while (auto command = held.commands.try_recv()) {
      std::visit(
          [&](auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, la::command::SetProfile>) {
              out.push_back(c.profile ? "profile " + c.profile->profile.profile_id : "profile none");
            } else if constexpr (std::is_same_v<C, la::command::LiveStarted>) {
              out.push_back("arm " + c.live_id);
            } else if constexpr (std::is_same_v<C, la::command::LiveEnded>) {
              out.push_back("disarm");
            } else if constexpr (std::is_same_v<C, la::command::SetTestMode>) {
              out.push_back(c.on ? "test on" : "test off");
            } else {
              out.push_back("other");
            }
          },
          *command);
    }
    return out;
  }

  async::VirtualClock clock_;
  std::shared_ptr<keys_inject::RecordingLog> log_ = std::make_shared<keys_inject::RecordingLog>();
  std::shared_ptr<keys_inject::InputShared> input_ = std::make_shared<keys_inject::InputShared>(recording(log_));
  std::vector<std::uint32_t> timeouts_;
  bool fail_next_ = false;
  bool allowed_ = true;
  std::vector<HeldOrchestrator> held_;
  LiveRuntime runtime_;
};

TEST_F(HeldRuntime, ARebuildReplaysTheKeptProfileAndLiveAndAFailedOneKeepsTheRunningOrchestrator) {
  EXPECT_FALSE(runtime_.push_event(comment_event(kLiveA, "hola"))) << "no orchestrator yet";
  auto profile = compiled(kPressA);
  runtime_.set_profile(profile);
  runtime_.arm_live(kLiveA);
  runtime_.start(3000);
  ASSERT_EQ(held_.size(), 1U);
  EXPECT_EQ(commands(held_[0]), (std::vector<std::string>{"profile ", std::string("arm ") + kLiveA}));
  EXPECT_TRUE(runtime_.push_event(comment_event(kLiveA, "hola")));
  EXPECT_EQ(held_[0].events.try_recv().has_value(), true);
  allowed_ = false;
  EXPECT_FALSE(runtime_.push_event(comment_event(kLiveA, "hola"))) << "live actions not allowed";
  allowed_ = true;

  fail_next_ = true;
  runtime_.start(5000);
  EXPECT_EQ(runtime_.orchestrator(), held_[0].handle) << "the failed build kept the running one";

  fail_next_ = false;
  runtime_.disarm_live();
  EXPECT_EQ(commands(held_[0]), (std::vector<std::string>{"disarm"}));
  runtime_.start(8000);
  ASSERT_EQ(held_.size(), 2U);
  EXPECT_EQ(commands(held_[1]), (std::vector<std::string>{"profile "})) << "no live to replay";
  EXPECT_EQ(timeouts_, (std::vector<std::uint32_t>{3000, 5000, 8000}));
}

TEST_F(HeldRuntime, AFullEventQueueDropsAndCounts) {
  held_.push_back(held_orchestrator(input_, 2));
  fail_next_ = false;
  LiveRuntime small([&](std::uint32_t) -> std::expected<OrchestratorPtr, std::string> { return held_.back().handle; },
                    recording(), clock_, [] { return true; });
  small.start(3000);
  EXPECT_TRUE(small.push_event(comment_event(kLiveA, "1")));
  EXPECT_TRUE(small.push_event(comment_event(kLiveA, "2")));
  EXPECT_FALSE(small.push_event(comment_event(kLiveA, "3")));
  EXPECT_EQ(held_.back().handle->counters().events_dropped.load(), 1U);
}

TEST_F(HeldRuntime, CommandsWithoutAnOrchestratorAnswerAsIfNothingRan) {
  async::testing::Loop loop;
  EXPECT_EQ(loop.finish(live_profiles_activity({}, runtime_)), json::OrderedValue::parse(R"({"entries": []})"));
  EXPECT_EQ(loop.finish(live_profiles_clear_queue(runtime_)).dump(), R"({"cancelled":0})");
  EXPECT_EQ(loop.finish(live_profiles_cancel_run({7}, runtime_)).dump(), R"({"cancelled":false})");
  EXPECT_EQ(loop.finish(live_profiles_emergency_stop(runtime_)).dump(), R"({"cancelled":0})");
  EXPECT_EQ(status_json(loop.finish(orchestrator_status(runtime_))).dump(),
            R"({"profile_id":null,"profile_version":null,"arming":{"live_id":null,"test_mode_left_ms":null,)"
            R"("armed":false},"pending_runs":0,"in_flight":0,"metrics":{"events_in":0,"events_dropped":0,)"
            R"("events_processed":0,"rules_fired":0,"runs_enqueued":0,"runs_started":0,"runs_completed":0,)"
            R"("actions_failed":0,"skipped":{},"latency_p50_ms":null,"latency_p95_ms":null},"rule_counts":{},)"
            R"("invalid_rules":[]})");
}

TEST_F(HeldRuntime, QueriesGiveUpAfterHalfASecondAndAnUnansweredStopAbortsInputAfterTwo) {
  runtime_.start(3000);
  ASSERT_EQ(held_.size(), 1U);
  async::testing::Loop loop;
  struct Case {
    const char* name;
    std::int64_t limit_ms;
    std::function<async::testing::Started<json::OrderedValue>()> call;
    const char* answer;
  };
  const Case cases[] = {
      {"cancel run", kQueryReplyMs, [&] { return loop.start(live_profiles_cancel_run({3}, runtime_)); },
       R"({"cancelled":false})"},
      {"activity", kQueryReplyMs, [&] { return loop.start(live_profiles_activity({}, runtime_)); }, R"({"entries":[]})"},
      {"clear queue", kStopReplyMs, [&] { return loop.start(live_profiles_clear_queue(runtime_)); },
       R"({"cancelled":0})"},
      {"emergency stop", kStopReplyMs, [&] { return loop.start(live_profiles_emergency_stop(runtime_)); },
       R"({"cancelled":0})"},
  };
  for (const Case& c : cases) {
    auto started = c.call();
    loop.run();
    clock_.advance(c.limit_ms - 1);
    loop.run();
    EXPECT_FALSE(started.done()) << c.name;
    clock_.advance(1);
    loop.run();
    ASSERT_TRUE(started.returned()) << c.name;
    EXPECT_EQ(started.value().dump(), c.answer) << c.name;
  }
  EXPECT_TRUE(log_->lines().empty());
  {
    const std::lock_guard lock(input_->mutex);
    input_->held.keys.push_back(keys_inject::Key::A);
    static_cast<void>(input_->held.backend->post_key(keys_inject::Key::A, true));
  }
  auto stop = loop.start(live_profiles_emergency_stop(runtime_));
  loop.run();
  clock_.advance(kStopReplyMs);
  loop.run();
  ASSERT_TRUE(stop.returned());
  EXPECT_EQ(log_->lines().back(), "key a up 0x0") << "the held key was released without the orchestrator";
}

TEST_F(HeldRuntime, AnsweredQueriesPassTheReplyAndTheClampedLimit) {
  runtime_.start(3000);
  async::testing::Loop loop;
  for (const auto& [limit, asked] : {std::pair<std::optional<std::uint64_t>, std::size_t>{0, 1}, {500, 200},
                                     {std::nullopt, 200}, {3, 3}}) {
    static_cast<void>(commands(held_[0]));
    auto started = loop.start(live_profiles_activity({limit}, runtime_));
    loop.run();
    auto command = held_[0].commands.try_recv();
    ASSERT_TRUE(command.has_value());
    auto* activity = std::get_if<la::command::Activity>(&*command);
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->limit, asked);
    activity->reply.send(la::ActivityReply{});
    loop.run();
    ASSERT_TRUE(started.returned());
  }
}

TEST(RunReports, RunEventsStatusAndActivityAsTheUiReadsThem) {
  la::OrchestratorMetrics metrics;
  metrics.add_skipped(la::SkipReason::UserCooldown, 2);
  metrics.add_skipped(la::SkipReason::RateLimit);
  metrics.latency_p50_ms = std::numeric_limits<double>::quiet_NaN();
  metrics.latency_p95_ms = 1.5;
  la::StatusSnapshot status;
  status.metrics = metrics;
  la::ActivityEntry entry;
  entry.run_id = 9;
  entry.rule_id = "r1";
  entry.actions.push_back(la::ActivityAction{la::StepKind::Say, "Di «hola»", la::ActionStatus::Queued, {}, {}});
  const struct {
    la::OrchestratorEvent report;
    const char* name;
    const char* json;
  } cases[] = {
      {la::RunFinished{1, "r1", {}}, "live_profiles://run",
       R"({"type":"run_finished","run_id":1,"rule_id":"r1","outcome":{"outcome":"completed"}})"},
      {la::RunFinished{2, "r1", la::SkipReason::QueueFull}, "live_profiles://run",
       R"({"type":"run_finished","run_id":2,"rule_id":"r1","outcome":{"outcome":"dropped","reason":"queue_full"}})"},
      {la::RunStarted{3, "r2", 1, 2}, "live_profiles://run",
       R"({"type":"run_started","run_id":3,"rule_id":"r2","unit":1,"units":2})"},
      {la::ActionFailed{4, "r1", 0, "VOICE_ENGINE_INIT"}, "live_profiles://run",
       R"({"type":"action_failed","run_id":4,"rule_id":"r1","action_index":0,"code":"VOICE_ENGINE_INIT"})"},
      {la::ActivityReport{}, "live_profiles://activity", R"({"entries":[],"entry":null})"},
      {la::ActivityReport{{entry}}, "live_profiles://activity",
       R"({"entries":[{"run_id":9,"ts_ms":0,"rule_id":"r1","rule_name":"","nickname":"","trigger":{"kind":"",)"
       R"("label":"","count":1},"status":"queued","reason":null,"detail":null,"actions":[{"kind":"tts",)"
       R"("label":"Di «hola»","status":"queued","reason":null,"code":null}],"test":false}],"entry":{"run_id":9,)"
       R"("ts_ms":0,"rule_id":"r1","rule_name":"","nickname":"","trigger":{"kind":"","label":"","count":1},)"
       R"("status":"queued","reason":null,"detail":null,"actions":[{"kind":"tts","label":"Di «hola»",)"
       R"("status":"queued","reason":null,"code":null}],"test":false}})"},
  };
  for (const auto& c : cases) {
    auto [name, payload] = report_event(c.report);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(payload.dump(), c.json);
  }
  const json::OrderedValue written = status_json(status)["metrics"];
  EXPECT_EQ(written["skipped"].dump(), R"({"rate_limit":1,"user_cooldown":2})");
  EXPECT_TRUE(written["latency_p50_ms"].is_null());
  EXPECT_EQ(written["latency_p95_ms"], 1.5);
}

// Waits on "live-plan"'s reports for the run to finish.
class WaitingEvents final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const Value& payload) override {
    const std::lock_guard lock(mutex_);
    if (name == kRunEvent) runs_.push_back(payload);
    changed_.notify_all();
  }
  std::optional<Value> finished(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const auto found = [&]() -> const Value* {
      for (const Value& run : runs_) {
        if (run["type"] == "run_finished") return &run;
      }
      return nullptr;
    };
    if (!changed_.wait_for(lock, limit, [&] { return found() != nullptr; })) return std::nullopt;
    return *found();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Value> runs_;
};

TEST(LiveRuntimeRoad, ACapturedCommentPressesTheKeyThroughTheRealOrchestrator) {
  auto log = std::make_shared<keys_inject::RecordingLog>();
  WaitingEvents events;
  auto sink = std::make_shared<UiStatusSink>(events);
  async::SystemClock clock;
  auto runtime = std::make_shared<LiveRuntime>(
      [&](std::uint32_t tts) -> std::expected<OrchestratorPtr, std::string> {
        la::OrchestratorSetup setup;
        setup.backend = recording(log);
        setup.voice_source = [](la::CommandSender tx) { return la::VoiceEngineInitError{}.link(std::move(tx)); };
        setup.sink = sink;
        setup.tts_timeout_ms = tts;
        auto started = la::start_orchestrator(std::move(setup));
        if (!started) return std::unexpected(started.error());
        return std::make_shared<la::OrchestratorHandle>(std::move(*started));
      },
      recording(), clock, [] { return true; });
  runtime->start(3000);
  runtime->set_profile(compiled(kPressA));
  LiveBridge bridge(BridgeParts{.current_live_id = [] { return std::optional(uuid(kLiveA)); },
                                .feed = runtime,
                                .test_mode = {}});
  bridge.on_event(comment_event(kLiveA, "adiós", "tt:0"));
  bridge.on_event(comment_event(kLiveA, "¡Hola a todos!"));
  const std::optional<Value> finished = events.finished(std::chrono::seconds(10));
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ((*finished)["outcome"], Value({{"outcome", "completed"}}));
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"key a down 0x0", "key a up 0x0"}));
}

}  // namespace
}  // namespace runtime_test
}  // namespace qv::app::live_profiles
